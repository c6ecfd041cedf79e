// Numbers in script text and in the property fields, read and written the same way
// whatever locale the toolkit set: a decimal point, never a comma, and no hexadecimal,
// infinity or NaN spellings.
#pragma once

#include <optional>
#include <string>
#include <string_view>

// The decimal number at the start of text (leading white space skipped): an optional
// sign, digits with an optional fraction, an optional exponent. 0 when none is there.
double ReadLeadingNumber(std::string_view text);
// The same, also giving how many characters it took (0 when no number was there).
size_t ParseLeadingNumber(std::string_view text, double* value);
// A number typed into a value field: the whole text (white space around it aside) must be
// one decimal number. A field has no thousands separators, so one decimal comma counts as
// the decimal point (12,5 is 12.5 as 12.5 is). Nothing when the text is not a number.
std::optional<double> ReadTypedNumber(std::string_view text);
// The same as a 32-bit float, saturated to its range.
float ReadLeadingFloat(std::string_view text);
// The decimal integer at the start of text (leading white space and a sign allowed),
// saturated to the int range; 0 when no digit is there.
int ReadLeadingInt(std::string_view text);
// The same, also giving how many characters it took (0 when no digit was there).
size_t ParseLeadingInt(std::string_view text, int* value);
// "%.2f" of value.
std::string FormatTwoDecimals(double value);
// "%.0f" of value.
std::string FormatNoDecimals(double value);
// The shortest text that reads back as value ("0.5", "3e+38", "inf"), for messages.
std::string FormatShortest(double value);
// A double as a 32-bit float, saturated to its range; NaN gives 0.
float ToFloat(double value);
// Truncation toward zero, saturated to the int range; NaN gives 0.
int TruncToInt(double value);
