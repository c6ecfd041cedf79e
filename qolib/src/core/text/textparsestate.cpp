#include "core/text/textlayout.h"

void TTextParseState::Reset()
{
	fontDepth = 0;
	fontOverflow = 0;
	bold = italic = underline = 0;
	alignments[0] = -1;
	alignDepth = 0;
	alignOverflow = 0;
	linkId = TStr();
	linkColour = TColor();
	outlineSize = 0.0f;
	outlineColour = TColor();
}

// Pushes past the stack's size are counted, not stored, and their pops only undo
// the count, so deep nesting neither writes outside the stack nor unbalances it.
bool TTextParseState::PushFont()
{
	if (fontDepth + 1 >= kStackSize) {
		++fontOverflow;
		return false;
	}
	fonts[fontDepth + 1] = fonts[fontDepth];
	++fontDepth;
	return true;
}

void TTextParseState::PopFont()
{
	if (fontOverflow > 0)
		--fontOverflow;
	else if (fontDepth > 0)
		--fontDepth;
}

void TTextParseState::PushAlign(i32 align)
{
	if (alignDepth + 1 >= kStackSize) {
		++alignOverflow;
		return;
	}
	alignments[++alignDepth] = align;
}

void TTextParseState::PopAlign()
{
	if (alignOverflow > 0)
		--alignOverflow;
	else if (alignDepth > 0)
		--alignDepth;
}
