// The text of a message box made to fit on a screen: a box is as wide as its longest
// line and as tall as its lines, and a quoted label, path or script error may be any
// length. Each of the text's own lines is wrapped on its own when it is too long (at a
// space, else after a folder separator, else anywhere), and a text of too many lines ends
// with an ellipsis line. Only what is shown changes; characters are never split.
#pragma once

#include <functional>
#include <string>

// At most this many characters on a line.
constexpr size_t kMessageLineChars = 70;
// At most this many lines; the last one is then "…".
constexpr size_t kMessageLines = 30;

// Whether a piece of a line fits on one line of the box as the toolkit shows it.
using TMessageLineFits = std::function<bool(const std::string&)>;

// Lines of at most kMessageLineChars characters.
std::string FitMessageText(const std::string& text);
// Lines that also fit as `fits` measures them. A box that wraps its text again at its
// own width would leave a word alone on a line wherever a line of this text is wider
// than that: each line given here is as wide as the box takes whole.
std::string FitMessageText(const std::string& text, const TMessageLineFits& fits);
