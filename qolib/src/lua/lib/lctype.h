// Character classes of the string library's patterns and formats: the ASCII
// meaning, whatever the process locale (the editor's toolkit may switch it),
// looked up in a table instead of calling the C library for every byte.
#pragma once

#include <array>
#include <cstdint>

enum : uint8_t {
  kCharAlpha = 1,
  kCharCntrl = 2,
  kCharDigit = 4,
  kCharLower = 8,
  kCharPunct = 16,
  kCharSpace = 32,
  kCharUpper = 64,
  kCharXdigit = 128,
};

constexpr std::array<uint8_t, 256> luaC_makeclasses() {
  std::array<uint8_t, 256> t{};
  for (int c = 0; c < 256; c++) {
    uint8_t m = 0;
    if (c < 32 || c == 127) m |= kCharCntrl;
    if (c == ' ' || (c >= 9 && c <= 13)) m |= kCharSpace;
    if (c >= '0' && c <= '9') m |= kCharDigit | kCharXdigit;
    if (c >= 'a' && c <= 'z') m |= kCharAlpha | kCharLower;
    if (c >= 'A' && c <= 'Z') m |= kCharAlpha | kCharUpper;
    if ((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')) m |= kCharXdigit;
    if (c > 32 && c < 127 && !(m & (kCharAlpha | kCharDigit))) m |= kCharPunct;
    t[static_cast<size_t>(c)] = m;
  }
  return t;
}

inline constexpr std::array<uint8_t, 256> kCharClasses = luaC_makeclasses();

inline bool luaC_is(int c, uint8_t classes) { return (kCharClasses[static_cast<uint8_t>(c)] & classes) != 0; }
inline bool luaC_isdigit(int c) { return luaC_is(c, kCharDigit); }
