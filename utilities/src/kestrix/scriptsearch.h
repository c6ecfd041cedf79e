// The Script page's text logic that needs no window: the search of its Find dialog and
// the test that picks the context menu's entries for a selection.
#pragma once

#include <string>

// The start of the next match of `needle` in `text`: downward the first at or after
// `from`, upward the last that starts before `from` (matches may overlap). Without
// matchCase ASCII letters compare case-insensitively. -1 when there is none; nothing
// wraps around.
int FindInText(const std::string& text, const std::string& needle, int from, bool down, bool matchCase);

// Digits, "-" and "." only (the empty text too): a selection a slider can be made from.
bool IsNumericText(const std::string& text);
