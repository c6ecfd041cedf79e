// Conversions between the engine's UTF-8 text and UTF-16 (char16_t) for interfaces that
// take wide text. Invalid input becomes U+FFFD, as the system converter does.
#pragma once

#include "core/base/tstr.h"

// The UTF-8 form of a NUL-terminated UTF-16 text (surrogate pairs become 4-byte forms).
TStr Utf16ToUtf8(const char16_t* s);
// The UTF-16 form of s in this thread's conversion buffer; valid until this thread's
// next conversion. An empty s releases the buffer and returns a static empty text.
const char16_t* Utf8ToUtf16(const TStr& s);
// Capacity of this thread's conversion buffer in units (tests).
i32 Utf16BufferCapacity();
