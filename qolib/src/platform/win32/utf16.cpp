/*
 * Converts text between UTF-8 and UTF-16 one code point at a time. Towards UTF-16, a validating
 * decoder reads each sequence, and code points above 0xFFFF are split into surrogate pairs. In the
 * other direction pairs are joined, and the result goes through the UTF-8 encoder. Malformed input
 * becomes U+FFFD on both routes, and each step consumes at least one unit, so the loops end on any
 * input.
 */
#include "platform/win32/utf16.h"

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// The code point at text[i], advancing i; kReplacement for a bad sequence.
char32_t NextUtf8(std::string_view text, size_t& i) {
  const unsigned char lead = static_cast<unsigned char>(text[i++]);
  if (lead < 0x80) return lead;
  int more = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : -1;
  if (more < 0 || lead > 0xF4) return kReplacement;
  // Keeps the payload bits of the lead byte: for E2 82 AC, more is 2, the mask is 0x0F and c
  // starts at 2, ending as 0x20AC.
  char32_t c = lead & (0x3F >> more);
  for (int k = 0; k < more; ++k) {
    // The offending byte is not consumed, so it is decoded afresh: E2 41 gives U+FFFD and then
    // "A".
    if (i >= text.size() || (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) return kReplacement;
    c = (c << 6) | (static_cast<unsigned char>(text[i++]) & 0x3F);
  }
  static const char32_t kMin[] = {0, 0x80, 0x800, 0x10000};
  // Rejects overlong forms as well: C0 80 decodes to 0, below the minimum of 0x80 for two bytes.
  if (c < kMin[more] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return kReplacement;
  return c;
}

}  // namespace

std::string QoCodePointToUtf8(char32_t c) {
  std::string out;
  if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = kReplacement;
  if (c < 0x80) {
    out += char(c);
  } else if (c < 0x800) {
    out += char(0xC0 | (c >> 6));
    out += char(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += char(0xE0 | (c >> 12));
    out += char(0x80 | ((c >> 6) & 0x3F));
    out += char(0x80 | (c & 0x3F));
  } else {
    out += char(0xF0 | (c >> 18));
    out += char(0x80 | ((c >> 12) & 0x3F));
    out += char(0x80 | ((c >> 6) & 0x3F));
    out += char(0x80 | (c & 0x3F));
  }
  return out;
}

std::u16string QoUtf8ToUtf16(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    char32_t c = NextUtf8(text, i);
    if (c >= 0x10000) {
      // U+1F600 leaves 0xF600 here, which splits into D83D and DE00.
      c -= 0x10000;
      out += char16_t(0xD800 + (c >> 10));
      out += char16_t(0xDC00 + (c & 0x3FF));
    } else {
      out += char16_t(c);
    }
  }
  return out;
}

std::string QoUtf16ToUtf8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    // A surrogate without its partner skips this branch and is replaced by QoCodePointToUtf8.
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    }
    out += QoCodePointToUtf8(c);
  }
  return out;
}

std::string QoWideToUtf8(LPCWSTR text) {
  if (!text) return std::string();
  return QoUtf16ToUtf8(std::u16string_view(text));
}
