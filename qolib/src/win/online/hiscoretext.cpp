/*
 * Copies, trims and checks short texts for the high-score client. The address check decides which
 * service addresses are accepted: any https host, but plain http only for this machine.
 */
#include "win/online/hiscoretext.h"

#include <strings.h>

#include <cstring>

void CopyText(const TStr& text, char* buffer, i32 size) {
  if (!buffer || size < 1) return;
  // Leaves room for the ending zero: "abcdef" with size 4 is stored as "abc".
  i32 n = text.Length() < size - 1 ? text.Length() : size - 1;
  std::memcpy(buffer, text.CStr(), size_t(n));
  buffer[n] = 0;
}

TStr TrimLineBreaks(const char* text) {
  if (!text) return TStr();
  i32 start = 0, end = i32(strlen(text));
  while (start < end && (text[start] == ' ' || text[start] == '\t')) ++start;
  while (end > start && strchr("\r\n \t", text[end - 1])) --end;
  return TStr(text + start, end - start);
}

namespace {

// A dotted IPv4 address in 127.0.0.0/8.
bool IsLoopbackAddress(const TStr& host) {
  i32 parts = 0, digits = 0, value = 0;
  for (i32 i = 0; i <= host.Length(); ++i) {
    const char c = host.CharAt(i);
    if (c >= '0' && c <= '9') {
      value = value * 10 + (c - '0');
      if (++digits > 3 || value > 255) return false;
    } else if (c == '.' || c == 0) {
      if (digits == 0 || (parts == 0 && value != 127)) return false;
      ++parts;
      digits = value = 0;
    } else {
      return false;
    }
  }
  return parts == 4;
}

}  // namespace

bool IsAcceptableServiceUrl(const TStr& url) {
  // No blanks or control bytes anywhere: they would change the request line.
  for (i32 i = 0; i < url.Length(); ++i) {
    if (u8(url.CharAt(i)) <= 0x20 || u8(url.CharAt(i)) == 0x7F) return false;
  }
  if (strncasecmp(url.CStr(), "https://", 8) == 0) return url.Length() > 8;
  if (strncasecmp(url.CStr(), "http://", 7) != 0) return false;
  TStr rest = url.Substr(7);
  rest.ToLower();
  TStr authority = rest.Substr(0, rest.FindFirstOf("/?#"));
  // A user part ("localhost:1@elsewhere") would name another host than the one read here.
  if (authority.FindFirstOf("@") < authority.Length()) return false;
  // Tested before the cut at the first colon, which would split this IPv6 form.
  if (authority == "[::1]" || strncmp(authority.CStr(), "[::1]:", 6) == 0) return true;
  TStr host = authority.Substr(0, authority.FindFirstOf(":"));
  return host == "localhost" || IsLoopbackAddress(host);
}
