// The text of a message box made to fit on a screen: a box is as wide as its longest
// line and as tall as its lines, and a quoted label, path or script error may be any
// length. Long lines are wrapped (at a space, else after a folder separator, else
// anywhere), and a text of too many lines ends with an ellipsis line. Only what is shown
// changes; characters are never split.
#pragma once

#include <string>

// At most this many characters on a line.
constexpr size_t kMessageLineChars = 70;
// At most this many lines; the last one is then "…".
constexpr size_t kMessageLines = 30;

std::string FitMessageText(const std::string& text);
