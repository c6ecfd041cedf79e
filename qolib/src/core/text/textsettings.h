// Process switches of the text code that the platform sets from its settings:
// the legacy line-wrap rule and the "textspriterender" setting.
#pragma once

#include "core/base/qotypes.h"

struct TTextSettings {
	bool legacyLineWrap = false;  // a word that overflows stays on its line
	bool spriteRender = false;    // default of new layouts' spriteRender
};

TTextSettings& GetTextSettings();
