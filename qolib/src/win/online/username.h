// The user-name rule the high-score client and the engine's text field share.
#pragma once

#include "core/base/tstr.h"

// False when any byte is 0xC0 or above (the lead byte of a multi-byte UTF-8 sequence);
// continuation bytes 0x80 to 0xBF pass, and so does the empty name.
bool IsValidUserName(const TStr& name);
