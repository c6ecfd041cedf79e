#include <cstring>

#include "win/online/simplehttp.h"

TStr UrlEscape(const char* text) {
  if (!text || !*text) return TStr();
  static const char kReserved[] = " \"#$%&+,/:;<=>?@[\\]^`{|}";
  static const char kHex[] = "0123456789ABCDEF";
  TStr out;
  for (const u8* p = reinterpret_cast<const u8*>(text); *p; ++p) {
    const u8 c = *p;
    // Control bytes would end a header line or a form field early.
    if (c < 0x20 || c == 0x7F || std::strchr(kReserved, c)) {
      const char escaped[3] = {'%', kHex[c >> 4], kHex[c & 15]};
      out.Append(escaped, 3);
    } else {
      out.Append(char(c));
    }
  }
  return out;
}
