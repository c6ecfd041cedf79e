// Text written into script source as a string literal that reads back as exactly that
// text, whatever bytes it holds.
#pragma once

#include <string>
#include <string_view>

// What goes between the double quotes: "\" and the quote escaped, line breaks and other
// control bytes as escapes (three digits, so a digit after one does not join it).
std::string EscapedForQuotes(std::string_view text);
// The text in double quotes, escaped.
std::string QuotedLiteral(std::string_view text);
// The text in a long bracket "[[" ... "]]" when it reads back whole from one (long
// brackets nest, so every "]]" must close an inner "[["); otherwise the quoted literal.
std::string LongTextLiteral(std::string_view text);
