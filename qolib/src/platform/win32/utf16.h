// UTF-8 <-> UTF-16 for the stand-in's wide calls (the engine's own conversions live
// above this layer). Invalid input becomes U+FFFD; nothing is dropped silently.
#pragma once

#include <string>
#include <string_view>

#include "platform/win32/windef.h"

std::u16string QoUtf8ToUtf16(std::string_view text);
std::string QoUtf16ToUtf8(std::u16string_view text);
// A NUL-terminated wide string (null: empty).
std::string QoWideToUtf8(LPCWSTR text);
// One code point as UTF-8 bytes.
std::string QoCodePointToUtf8(char32_t c);
