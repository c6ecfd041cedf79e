// Number text helpers: locale independence and the integer readers.
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>
#include <locale.h>

#include "lua/lib/lnumtext.h"

namespace {

// Each expected text needs a point, so a formatter that took the decimal sign from the locale
// would give 1,5 and fail. Where none of the candidate locales is installed, the same checks run
// under the thread's current locale.
TEST(NumText, FormatsLikeC99WhateverTheLocale) {
  // A locale with a decimal comma, when the machine has one.
  const char* candidates[] = {"de_DE.UTF-8", "fr_FR.UTF-8", "de_DE", "fr_FR"};
  locale_t comma = static_cast<locale_t>(0);
  for (const char* name : candidates) {
    comma = newlocale(LC_NUMERIC_MASK, name, static_cast<locale_t>(0));
    if (comma) break;
  }
  // uselocale changes the calling thread only and returns the locale it replaces, which is kept to
  // be put back.
  locale_t old = comma ? uselocale(comma) : static_cast<locale_t>(0);
  char buf[64];
  luaN_number2str(buf, sizeof buf, 1.5);
  EXPECT_STREQ(buf, "1.5");
  luaN_formatnumber(buf, sizeof buf, "%.3f", 2.0 / 3);
  EXPECT_STREQ(buf, "0.667");
  luaN_number2str(buf, sizeof buf, 1e100);
  EXPECT_STREQ(buf, "1e+100");
  // Fourteen significant digits are kept. The fifteenth is an exact tie, 1.2345678901234|5, which
  // rounds to the even 4, and the exponent 14 is no longer below the precision, so the exponent
  // form is used.
  luaN_number2str(buf, sizeof buf, 123456789012345.0);
  EXPECT_STREQ(buf, "1.2345678901234e+14");
  if (comma) {
    // The old locale goes back first, because freeing a locale that a thread still uses is
    // undefined. The checks above are EXPECTs, so this is reached even when one fails.
    uselocale(old);
    freelocale(comma);
  }
}

TEST(NumText, NumberConversionsGiveWhatPrintfGives) {
  const char* specs[] = {"%f",    "%.0f",  "%5.2f", "%-8.3e", "%+g",    "% G",   "%012.4f", "%E",
                         "%.14g", "%.99f", "%99.99e", "%-+5.f", "%0-9g", "%+ 07.1f", "%g",  "%.0e",
                         "%.0g",  "%#.3g", "%.1000f", "%08.3E", "% -12.5G", "%.17g", "%3.f"};
  // The values sit on the edges of formatting: 0.5, 1.5 and 2.5 are ties that "%.0f" turns into 0,
  // 2 and 2, 999999.5 rounds up to 1e+06 under "%g", and 1e-5 and 1e-4 lie on either side of its
  // switch to exponents.
  const double values[] = {0.0, -0.0, 0.5, 1.5, 2.5, -2.5, 0.125, 1e15, 1e16, 999999.5, 1e-5, 1e-4,
                           9007199254740992.0, 9007199254740993.0, 1.0 / 3, -2.0 / 3, -0.001, 1e-300,
                           5e-324, 1.7976931348623157e308, 123456.789, 0.000123, 100, 1e20, -1e100,
                           std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                           std::numeric_limits<double>::quiet_NaN(), -std::numeric_limits<double>::quiet_NaN()};
  for (const char* spec : specs) {
    for (double v : values) {
      // The longest text is the largest double under "%.1000f": 309 digits, the point and 1000
      // decimals, 1310 characters, so neither buffer cuts it.
      char expected[2048], got[2048];
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
      int n = snprintf(expected, sizeof expected, spec, v);
#pragma GCC diagnostic pop
      EXPECT_EQ(luaN_formatnumber(got, sizeof got, spec, v), n) << spec << " " << expected;
      EXPECT_STREQ(got, expected) << spec;
    }
  }
  // a small output buffer is cut as snprintf cuts it, with the full length returned
  char small[6];
  // The whole text is five spaces and 3.142, ten characters; six bytes hold the five spaces and
  // the terminator.
  EXPECT_EQ(luaN_formatnumber(small, sizeof small, "%10.3f", 3.14159), 10);
  EXPECT_STREQ(small, "     ");
}

// A minus sign wraps modulo 2^32, so "-1" gives 4294967295, while a number too large stops at that
// same value with its digits all consumed. Leading spaces count as consumed and trailing ones do
// not: "  0x1F " ends after 6.
TEST(NumText, UnsignedReaderFollowsThe32BitRules) {
  struct Case {
    const char* text;
    int base;
    bool ok;
    unsigned value;
    size_t consumed;
  } cases[] = {
      {"ff", 16, true, 255, 2},
      {"  0x1F ", 16, true, 31, 6},
      {"0x", 16, true, 0, 1},  // the 0, then an x that is not part of it
      {"Zz", 36, true, 35 * 36 + 35, 2},
      {"-1", 10, true, 4294967295u, 2},
      {"+7", 8, true, 7, 2},
      {"99999999999", 10, true, 4294967295u, 11},
      {"8", 8, false, 0, 0},
      {"", 10, false, 0, 0},
      {"-", 10, false, 0, 0},
      {"12", 1, false, 0, 0},
      {"12", 37, false, 0, 0},
  };
  for (const auto& c : cases) {
    unsigned v = 0;
    const char* end = nullptr;
    bool ok = luaN_str2ul(c.text, c.base, &v, &end);
    EXPECT_EQ(ok, c.ok) << c.text;
    // A failed read promises nothing about the value or the end pointer, so the zeros in those
    // rows are not compared.
    if (ok) {
      EXPECT_EQ(v, c.value) << c.text;
      EXPECT_EQ(static_cast<size_t>(end - c.text), c.consumed) << c.text;
    }
  }
}

// The signed readers answer the lowest integer for NaN and for values out of range. luaN_tobits32
// keeps the low 32 bits instead, so 2^32 + 5 gives 5, and infinity gives 0.
TEST(NumText, IntegerConversionsTruncateAndMarkOverflow) {
  EXPECT_EQ(luaN_toint32(2.9), 2);
  EXPECT_EQ(luaN_toint32(-2.9), -2);
  EXPECT_EQ(luaN_toint32(2147483647.0), 2147483647);
  EXPECT_EQ(luaN_toint32(2147483648.0), INT32_MIN);
  EXPECT_EQ(luaN_toint32(std::nan("")), INT32_MIN);
  EXPECT_EQ(luaN_toint64(-1.5), -1);
  EXPECT_EQ(luaN_toint64(1e19), INT64_MIN);
  EXPECT_EQ(luaN_tobits32(-1), 0xFFFFFFFFu);
  EXPECT_EQ(luaN_tobits32(4294967296.0 + 5), 5u);
  EXPECT_EQ(luaN_tobits32(std::numeric_limits<double>::infinity()), 0u);
}

}  // namespace
