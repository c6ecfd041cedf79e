/*
 * Converts text one code point at a time between UTF-8 and UTF-16, putting U+FFFD where a sequence
 * is not valid. Utf16ToUtf8 returns a string of its own, while Utf8ToUtf16 writes into a buffer
 * that belongs to the calling thread and is reused by its next call. That buffer grows to fit the
 * longest text so far and is freed by an empty text or the thread's end.
 */
#include "core/files/utf16.h"

#include <string>

namespace {

// One buffer per thread: callers on the sound worker and the cursor thread convert too.
struct TUtf16Buffer {
  char16_t* mData = nullptr;
  i32 mCapacity = 0;
  ~TUtf16Buffer() { delete[] mData; }
};
thread_local TUtf16Buffer tBuffer;

const u32 kReplacement = 0xFFFD;

// Decodes one UTF-8 sequence at p (bounded by end); advances p.
u32 DecodeUtf8(const u8*& p, const u8* end) {
  u8 lead = *p++;
  if (lead < 0x80) return lead;
  i32 extra;
  u32 cp;
  // 0xC0 and 0xC1 could only start overlong forms, so they end in the replacement branch along
  // with stray continuation bytes.
  if (lead >= 0xC2 && lead < 0xE0) {
    extra = 1;
    cp = lead & 0x1F;
  } else if (lead >= 0xE0 && lead < 0xF0) {
    extra = 2;
    cp = lead & 0x0F;
  } else if (lead >= 0xF0 && lead < 0xF5) {
    extra = 3;
    cp = lead & 0x07;
  } else {
    return kReplacement;
  }
  for (i32 i = 0; i < extra; ++i) {
    // The offending byte is not consumed: E2 41 gives U+FFFD and then "A".
    if (p >= end || (*p & 0xC0) != 0x80) return kReplacement;
    cp = cp << 6 | (*p++ & 0x3F);
  }
  static const u32 kMin[4] = {0, 0x80, 0x800, 0x10000};
  // Rejects overlong forms, such as E0 80 80 (0, below 0x800), and encoded surrogates, such as ED
  // A0 80 (0xD800).
  if (cp < kMin[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return kReplacement;
  return cp;
}

void AppendUtf8(std::string& out, u32 cp) {
  if (cp < 0x80) {
    out += (char)cp;
  } else if (cp < 0x800) {
    out += (char)(0xC0 | cp >> 6);
    out += (char)(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += (char)(0xE0 | cp >> 12);
    out += (char)(0x80 | ((cp >> 6) & 0x3F));
    out += (char)(0x80 | (cp & 0x3F));
  } else {
    out += (char)(0xF0 | cp >> 18);
    out += (char)(0x80 | ((cp >> 12) & 0x3F));
    out += (char)(0x80 | ((cp >> 6) & 0x3F));
    out += (char)(0x80 | (cp & 0x3F));
  }
}

}  // namespace

TStr Utf16ToUtf8(const char16_t* s) {
  if (!s || !*s) return TStr();
  std::string out;
  for (const char16_t* p = s; *p; ++p) {
    u32 unit = *p;
    u32 cp = unit;
    if (unit >= 0xD800 && unit <= 0xDBFF && p[1] >= 0xDC00 && p[1] <= 0xDFFF) {
      // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
      cp = 0x10000 + ((unit - 0xD800) << 10) + (p[1] - 0xDC00);
      ++p;
    } else if (unit >= 0xD800 && unit <= 0xDFFF) {
      cp = kReplacement;
    }
    AppendUtf8(out, cp);
  }
  return TStr(out.data(), (i32)out.size());
}

const char16_t* Utf8ToUtf16(const TStr& s) {
  static const char16_t kEmpty[1] = {0};
  i32 length = s.Length();
  if (length == 0) {
    delete[] tBuffer.mData;
    tBuffer.mData = nullptr;
    tBuffer.mCapacity = 0;
    return kEmpty;
  }
  // Every UTF-8 byte gives at most one unit, so this always suffices.
  i32 needed = 2 * length + 1;
  if (tBuffer.mCapacity < needed) {
    delete[] tBuffer.mData;
    tBuffer.mData = new char16_t[needed];
    tBuffer.mCapacity = needed;
  }
  const u8* p = (const u8*)s.CStr();
  const u8* end = p + length;
  char16_t* out = tBuffer.mData;
  while (p < end) {
    u32 cp = DecodeUtf8(p, end);
    if (cp >= 0x10000) {
      // 0x1F600 leaves 0xF600, which splits into 0x3D and 0x200 and so gives D83D DE00.
      cp -= 0x10000;
      *out++ = (char16_t)(0xD800 + (cp >> 10));
      *out++ = (char16_t)(0xDC00 + (cp & 0x3FF));
    } else {
      *out++ = (char16_t)cp;
    }
  }
  *out = 0;
  return tBuffer.mData;
}

i32 Utf16BufferCapacity() { return tBuffer.mCapacity; }
