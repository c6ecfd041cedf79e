// Number text for the script libraries: conversions that never depend on the
// process locale (the editor's toolkit may switch it) and never accept more
// than the script language does.
#pragma once

#include <cstddef>

// Formats one double with a printf conversion spec ("%.14g", "%-+8.3e", ...)
// in the "C" locale whatever the process locale is. Returns the length as
// snprintf does.
int luaN_formatnumber(char* out, size_t size, const char* spec, double value);

// The script's default number text ("%.14g").
int luaN_number2str(char* out, size_t size, double value);

// Unsigned integer reader in base 2..36 with the C library's unsigned long
// rules for a 32-bit unsigned long: leading white space, an optional sign
// (a minus negates modulo 2^32), "0x" allowed in base 16, saturation at
// 4294967295. Returns false when no digit was read; *end is set past the
// digits.
bool luaN_str2ul(const char* s, int base, unsigned int* result, const char** end);

// White space as the script language sees it (9..13 and 32).
inline bool luaN_isspace(int c) { return c == ' ' || (c >= 9 && c <= 13); }

// Double to integer by truncation toward zero; a NaN or a value out of range
// gives the "integer indefinite" value (the lowest integer of the width), as
// the x86 conversion does.
int luaN_toint32(double v);
long long luaN_toint64(double v);
// Low 32 bits of the 64-bit truncation.
inline unsigned int luaN_tobits32(double v) {
  return static_cast<unsigned int>(static_cast<unsigned long long>(luaN_toint64(v)));
}
