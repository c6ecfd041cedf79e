// The engine's key codes: a virtual-key code becomes the code that key events carry.
#pragma once

#include "core/base/qotypes.h"

// Arrows, Insert, Page Up/Down and Delete become the negative engine codes of
// inputevent.h; keypad digits and operators and the punctuation keys become their
// characters; every other code passes unchanged.
i32 TranslateKey(u32 virtualKey);
