/*
 * Scans numbers character by character and converts them only once their syntax is settled.
 * Doubles and floats go through ParseLeadingNumber: ReadLeadingNumber drops its length,
 * ReadTypedNumber uses the length to demand that nothing but white space follows, and
 * ReadLeadingFloat narrows the result with ToFloat. Integers have their own scanner,
 * ParseLeadingInt, and never pass through a double. Writing uses std::to_chars, which ignores the
 * locale.
 */
#include "numbertext.h"

#include <cfloat>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <locale.h>
#include <string>
#include <system_error>

namespace {

bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

size_t SkipSpace(std::string_view text, size_t i) {
  while (i < text.size() && IsSpace(text[i])) ++i;
  return i;
}

size_t SkipDigits(std::string_view text, size_t i) {
  while (i < text.size() && IsDigit(text[i])) ++i;
  return i;
}

}  // namespace

double ReadLeadingNumber(std::string_view text) {
  double value = 0;
  ParseLeadingNumber(text, &value);
  return value;
}

size_t ParseLeadingNumber(std::string_view text, double* out) {
  *out = 0;
  const size_t start = SkipSpace(text, 0);
  size_t i = start;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  const size_t mantissa = i;
  i = SkipDigits(text, i);
  size_t digits = i - mantissa;
  if (i < text.size() && text[i] == '.') {
    const size_t fraction = i + 1;
    const size_t after = SkipDigits(text, fraction);
    digits += after - fraction;
    i = after;
  }
  // Digits on both sides of the point count, so "5." and ".5" are numbers while "." and "-" are
  // not. The 0 returned then covers the white space and sign already passed too.
  if (digits == 0) return 0;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    size_t e = i + 1;
    if (e < text.size() && (text[e] == '+' || text[e] == '-')) ++e;
    const size_t after = SkipDigits(text, e);
    if (after > e) i = after;  // an "e" without digits is not part of the number
  }
  // The text is plain decimal syntax by now; the C locale reads it whatever the toolkit
  // set, at any length, and a value beyond a double's range becomes the nearest it holds.
  static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", nullptr);
  // The sign stays out of the copy and is applied after the infinity clamp, so "-1e999" gives
  // -DBL_MAX. The copy also gives strtod_l the terminating null that a string_view need not have.
  const std::string number(text.substr(mantissa, i - mantissa));
  double value = cLocale ? strtod_l(number.c_str(), nullptr, cLocale) : 0.0;
  if (std::isinf(value)) value = DBL_MAX;
  *out = negative ? -value : value;
  return i;
}

std::optional<double> ReadTypedNumber(std::string_view text) {
  std::string typed(text);
  // Only a lone comma with no point anywhere is turned: "12,5" reads as 12.5, while "1,234.5"
  // keeps its comma, parses as 1 and is refused for what follows.
  const size_t comma = typed.find(',');
  if (comma != std::string::npos && typed.find_first_of(",.", comma + 1) == std::string::npos &&
      typed.find('.') == std::string::npos)
    typed[comma] = '.';
  double value = 0;
  const size_t length = ParseLeadingNumber(typed, &value);
  if (length == 0 || SkipSpace(typed, length) != typed.size()) return std::nullopt;
  return value;
}

size_t ParseLeadingInt(std::string_view text, int* value) {
  size_t i = SkipSpace(text, 0);
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  const size_t digits = i;
  long long magnitude = 0;
  // Digits past the int range are still stepped over, so the returned length covers them. The
  // magnitude stops growing once it is above INT_MAX, which keeps it well within long long;
  // 2147483648 is still held exactly, so "-2147483648" gives INT_MIN.
  for (; i < text.size() && IsDigit(text[i]); ++i)
    if (magnitude <= INT_MAX) magnitude = magnitude * 10 + (text[i] - '0');  // saturates below
  *value = 0;
  if (i == digits) return 0;
  const long long signedValue = negative ? -magnitude : magnitude;
  *value = signedValue > INT_MAX ? INT_MAX : signedValue < INT_MIN ? INT_MIN : int(signedValue);
  return i;
}

int ReadLeadingInt(std::string_view text) {
  int value = 0;
  ParseLeadingInt(text, &value);
  return value;
}

namespace {
std::string FormatFixed(double value, int decimals, const char* fallback) {
  char buffer[400];  // the widest double in fixed notation fits
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
  if (result.ec != std::errc()) return fallback;
  return std::string(buffer, result.ptr);
}
}  // namespace

std::string FormatTwoDecimals(double value) { return FormatFixed(value, 2, "0.00"); }
std::string FormatNoDecimals(double value) { return FormatFixed(value, 0, "0"); }

std::string FormatShortest(double value) {
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return result.ec == std::errc() ? std::string(buffer, result.ptr) : "?";
}

float ReadLeadingFloat(std::string_view text) { return ToFloat(ReadLeadingNumber(text)); }

float ToFloat(double value) {
  if (std::isnan(value)) return 0;
  // Compared as doubles before the cast, since converting a double outside the float range is
  // undefined.
  if (value > double(FLT_MAX)) return FLT_MAX;
  if (value < -double(FLT_MAX)) return -FLT_MAX;
  return float(value);
}

int TruncToInt(double value) {
  if (std::isnan(value)) return 0;
  if (value >= double(INT_MAX)) return INT_MAX;
  if (value <= double(INT_MIN)) return INT_MIN;
  return int(value);
}
