// The legacy line-wrap switch of the text layout: a word that overflows its line stays
// on it. Set by the platform (the "legacylinewrap" setting, TPlatform::SetLegacyLineWrap)
// and never cleared.
#pragma once

#include "core/base/qotypes.h"

extern u8 gLegacyLineWrap;
