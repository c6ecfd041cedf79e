// Text written into script source as a string literal that reads back as exactly that
// text, whatever bytes it holds; and a literal read back as the lexer reads it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

// What goes between the double quotes: "\" and the quote escaped, line breaks and other
// control bytes as escapes (three digits, so a digit after one does not join it).
std::string EscapedForQuotes(std::string_view text);
// The text in double quotes, escaped.
std::string QuotedLiteral(std::string_view text);
// The text in a long bracket "[[" ... "]]" when it reads back whole from one, from the
// Script page's text and from the saved file alike; otherwise the quoted literal. Long
// brackets nest (every "]]" must close an inner "[["), drop a line break right after the
// "[[" and keep every byte else, CR included, so a text with a CR takes the quoted form:
// the loader reads a file in text mode, which takes a CR before a line feed away.
std::string LongTextLiteral(std::string_view text);

// The value of the string literal that `literal` is, whole ("...", '...' with their
// escapes, or [[...]]), as the script language's lexer reads it; nothing when it is not
// one closed string literal or the lexer would refuse it (an escape above 255).
std::optional<std::string> ReadStringLiteral(std::string_view literal);
