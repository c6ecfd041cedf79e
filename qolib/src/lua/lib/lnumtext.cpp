// Locale-independent number text for the script libraries.
#include "lua/lib/lnumtext.h"

#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <locale.h>

namespace {

// A "C" locale object made once; uselocale() switches only this thread.
locale_t numtext_clocale() {
  static locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  return loc;
}

}  // namespace

namespace {

// A conversion of one number: '%', flags, width, precision, e E f g G.
struct NumberConversion {
  bool left = false, plus = false, space = false, alt = false, zero = false;
  int width = 0;
  // printf's default when the spec has no '.'; a '.' without digits means 0 instead.
  int precision = 6;
  char conv = 0;
};

// Accepts a spec only if it is exactly one conversion, with no length modifier or text around it.
// On false, s may be partly filled and must not be used.
bool numtext_readconversion(const char* p, NumberConversion* s) {
  if (*p++ != '%') return false;
  for (;; p++) {
    if (*p == '-') s->left = true;
    else if (*p == '+') s->plus = true;
    else if (*p == ' ') s->space = true;
    else if (*p == '#') s->alt = true;
    else if (*p == '0') s->zero = true;
    else break;
  }
  for (; *p >= '0' && *p <= '9'; p++) {
    // Tested before the multiplication, so at most four digits get through and the int cannot
    // overflow.
    if (s->width > 999) return false;
    s->width = s->width * 10 + (*p - '0');
  }
  if (*p == '.') {
    s->precision = 0;
    for (p++; *p >= '0' && *p <= '9'; p++) {
      if (s->precision > 999) return false;
      s->precision = s->precision * 10 + (*p - '0');
    }
  }
  s->conv = *p;
  // The zero byte is excluded first because strchr would find it as the terminator of the list,
  // and p[1] would then lie past the end of the spec.
  return p[0] != '\0' && p[1] == '\0' && strchr("eEfgG", p[0]) != nullptr;
}

// The text printf gives a finite value under the conversion, through <charconv>,
// whose conversions with a precision are defined as printf's; -1 when it
// does not fit.
int numtext_fast(char* out, size_t size, const NumberConversion& s, double value) {
  char digits[1200];
  std::chars_format fmt = s.conv == 'f' ? std::chars_format::fixed
                          : (s.conv == 'e' || s.conv == 'E') ? std::chars_format::scientific
                                                              : std::chars_format::general;
  auto r = std::to_chars(digits, digits + sizeof digits, value, fmt, s.precision);
  // A large precision can outgrow digits; the caller then falls back to snprintf.
  if (r.ec != std::errc()) return -1;
  const char* body = digits;
  const char* sign = s.plus ? "+" : s.space ? " " : "";
  // The minus is split off so that zero padding can go between sign and digits. For "%+08.2f" and
  // 3.14159 the body is "3.14", len is 5 and pad 3, giving "+0003.14".
  if (*body == '-') {
    sign = "-";
    body++;
  }
  size_t bodylen = static_cast<size_t>(r.ptr - body);
  size_t signlen = strlen(sign);
  size_t len = signlen + bodylen;
  // Compared before subtracting, since the unsigned difference would wrap when the text is wider
  // than the field.
  size_t pad = static_cast<size_t>(s.width) > len ? static_cast<size_t>(s.width) - len : 0;
  size_t total = len + pad;
  // Equal is already too long: the terminator needs a byte of its own.
  if (total >= size) return -1;
  char* p = out;
  // At most one of the three padding steps runs. Spaces go before the sign, zeros after it, and
  // '-' overrides '0' as in printf.
  if (pad && !s.left && !s.zero) p = static_cast<char*>(memset(p, ' ', pad)) + pad;
  p = static_cast<char*>(memcpy(p, sign, signlen)) + signlen;
  if (pad && !s.left && s.zero) p = static_cast<char*>(memset(p, '0', pad)) + pad;
  memcpy(p, body, bodylen);
  if (s.conv == 'E' || s.conv == 'G') {
    for (size_t i = 0; i < bodylen; i++)
      if (p[i] == 'e') p[i] = 'E';
  }
  p += bodylen;
  if (pad && s.left) p = static_cast<char*>(memset(p, ' ', pad)) + pad;
  *p = '\0';
  return static_cast<int>(total);
}

}  // namespace

int luaN_formatnumber(char* out, size_t size, const char* spec, double value) {
  NumberConversion s;
  // Infinities and NaN go to snprintf, which does not pad them with zeros, and so does '#', which
  // to_chars has no counterpart for.
  if (std::isfinite(value) && numtext_readconversion(spec, &s) && !s.alt) {
    int n = numtext_fast(out, size, s, value);
    if (n >= 0) return n;
  }
  locale_t c = numtext_clocale();
  locale_t old = c ? uselocale(c) : static_cast<locale_t>(0);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
  int n = snprintf(out, size, spec, value);
#pragma GCC diagnostic pop
  // Puts the thread's own locale back; without this, later locale-dependent calls on this thread
  // would stay in "C".
  if (c) uselocale(old);
  return n;
}

int luaN_number2str(char* out, size_t size, double value) {
  return luaN_formatnumber(out, size, "%.14g", value);
}

// On failure *result is left untouched and *end is s, even if white space or a sign was passed
// over.
bool luaN_str2ul(const char* s, int base, unsigned int* result, const char** end) {
  const char* p = s;
  *end = s;
  if (base < 2 || base > 36) return false;
  while (luaN_isspace(static_cast<unsigned char>(*p))) p++;
  bool neg = false;
  if (*p == '+' || *p == '-') neg = (*p++ == '-');
  auto digit = [base](char c) -> int {
    int d;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (c >= 'a' && c <= 'z') d = c - 'a' + 10;
    else if (c >= 'A' && c <= 'Z') d = c - 'A' + 10;
    else return -1;
    return d < base ? d : -1;
  };
  // The prefix is skipped only when a hex digit follows: "0xg" reads as 0 with *end at the 'x'.
  if (base == 16 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X') && digit(p[2]) >= 0) p += 2;
  if (digit(*p) < 0) return false;
  unsigned long long v = 0;
  bool overflow = false;
  int d;
  while ((d = digit(*p)) >= 0) {
    v = v * static_cast<unsigned>(base) + static_cast<unsigned>(d);
    // Clamping at every step keeps v small enough that the next multiplication, by 36 at most,
    // fits in 64 bits however long the digits run.
    if (v > 0xFFFFFFFFull) { overflow = true; v = 0xFFFFFFFFull; }
    p++;
  }
  unsigned int r = static_cast<unsigned int>(v);
  // Saturation wins over the sign: "-1" and "-4294967296" both give 4294967295.
  if (overflow) r = 0xFFFFFFFFu;
  else if (neg) r = 0u - r;
  *result = r;
  *end = p;
  return true;
}

int luaN_toint32(double v) {
  // The lower bound is exclusive and one below the minimum, because -2147483648.5 still truncates
  // into range. The test is negated so that NaN, which fails both comparisons, lands here.
  if (!(v > -2147483649.0 && v < 2147483648.0)) return INT32_MIN;
  return static_cast<int>(v);
}

long long luaN_toint64(double v) {
  // Here the lower bound is the minimum itself: doubles of that size have no fractions, so nothing
  // just below it could truncate into range.
  if (!(v >= -9223372036854775808.0 && v < 9223372036854775808.0)) return INT64_MIN;
  return static_cast<long long>(v);
}
