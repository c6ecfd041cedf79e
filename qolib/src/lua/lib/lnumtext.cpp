// Locale-independent number text for the script libraries.
#include "lua/lib/lnumtext.h"

#include <clocale>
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

int luaN_formatnumber(char* out, size_t size, const char* spec, double value) {
  locale_t c = numtext_clocale();
  locale_t old = c ? uselocale(c) : static_cast<locale_t>(0);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
  int n = snprintf(out, size, spec, value);
#pragma GCC diagnostic pop
  if (c) uselocale(old);
  return n;
}

int luaN_number2str(char* out, size_t size, double value) {
  return luaN_formatnumber(out, size, "%.14g", value);
}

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
  if (base == 16 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X') && digit(p[2]) >= 0) p += 2;
  if (digit(*p) < 0) return false;
  unsigned long long v = 0;
  bool overflow = false;
  int d;
  while ((d = digit(*p)) >= 0) {
    v = v * static_cast<unsigned>(base) + static_cast<unsigned>(d);
    if (v > 0xFFFFFFFFull) { overflow = true; v = 0xFFFFFFFFull; }
    p++;
  }
  unsigned int r = static_cast<unsigned int>(v);
  if (overflow) r = 0xFFFFFFFFu;
  else if (neg) r = 0u - r;
  *result = r;
  *end = p;
  return true;
}

int luaN_toint32(double v) {
  if (!(v > -2147483649.0 && v < 2147483648.0)) return INT32_MIN;
  return static_cast<int>(v);
}

long long luaN_toint64(double v) {
  if (!(v >= -9223372036854775808.0 && v < 9223372036854775808.0)) return INT64_MIN;
  return static_cast<long long>(v);
}
