// InternetCrackUrlA: splitting "scheme://[user[:password]@]host[:port]/path[?query]".
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/inet/wininet.h"
#include "platform/win32/handleapi.h"

namespace {

// Hands one part back: into the caller's buffer, or as a pointer into the URL.
bool Deliver(const char* url, size_t start, size_t length, LPSTR* buffer, DWORD* size) {
  if (*buffer) {
    // The terminating zero needs room too. An 11-character host needs a size of 12; a shorter
    // buffer fails with *size set to 12, while success sets it to 11, without the zero.
    if (length + 1 > *size) {
      *size = DWORD(length + 1);
      SetLastError(ERROR_INSUFFICIENT_BUFFER);
      return false;
    }
    std::memcpy(*buffer, url + start, length);
    (*buffer)[length] = 0;
    *size = DWORD(length);
  } else if (*size != 0) {
    *buffer = const_cast<LPSTR>(url + start);
    *size = DWORD(length);
  }
  // A null buffer with a zero size means the part is not wanted, which counts as success.
  return true;
}

bool Fail(DWORD error) {
  SetLastError(error);
  return false;
}

}  // namespace

BOOL InternetCrackUrlA(LPCSTR url, DWORD urlLength, DWORD flags, URL_COMPONENTSA* parts) {
  (void)flags;
  if (!url || !parts) return Fail(ERROR_INVALID_PARAMETER);
  const std::string text = urlLength ? std::string(url, strnlen(url, urlLength)) : std::string(url);
  const size_t colon = text.find("://");
  // A URL that begins with "://" has an empty scheme and is refused like one without any.
  if (colon == std::string::npos || colon == 0) return Fail(ERROR_INTERNET_UNRECOGNIZED_SCHEME);
  std::string scheme = text.substr(0, colon);
  // Only the copy used for the comparison is lowered; the caller gets the scheme in the URL's own
  // case.
  for (char& c : scheme)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  INTERNET_SCHEME kind = scheme == "http" ? INTERNET_SCHEME_HTTP : scheme == "https" ? INTERNET_SCHEME_HTTPS
                                                                                     : INTERNET_SCHEME_UNKNOWN;
  const size_t authority = colon + 3;
  size_t pathStart = text.find_first_of("/?#", authority);
  if (pathStart == std::string::npos) pathStart = text.size();
  size_t hostStart = authority;
  size_t userEnd = std::string::npos;
  // Searching backwards from the path takes the last '@' of the authority, so a password may
  // contain one, and an '@' in the path is not considered.
  const size_t at = text.rfind('@', pathStart);
  if (at != std::string::npos && at >= authority) {
    userEnd = at;
    hostStart = at + 1;
  }
  size_t hostEnd = pathStart;
  INTERNET_PORT port = kind == INTERNET_SCHEME_HTTPS ? INTERNET_DEFAULT_HTTPS_PORT
                       : kind == INTERNET_SCHEME_HTTP ? INTERNET_DEFAULT_HTTP_PORT : 0;
  const size_t bracket = text.find(']', hostStart);
  const size_t portColon = text.find(':', bracket != std::string::npos && bracket < pathStart ? bracket : hostStart);
  if (portColon != std::string::npos && portColon < pathStart) {
    hostEnd = portColon;
    const std::string digits = text.substr(portColon + 1, pathStart - portColon - 1);
    if (digits.empty() || digits.size() > 5 || digits.find_first_not_of("0123456789") != std::string::npos)
      return Fail(ERROR_INTERNET_INVALID_URL);
    const long value = std::strtol(digits.c_str(), nullptr, 10);
    if (value <= 0 || value > 65535) return Fail(ERROR_INTERNET_INVALID_URL);
    port = INTERNET_PORT(value);
  }
  size_t hostFrom = hostStart, hostTo = hostEnd;
  // The brackets are not part of the host handed back: "[::1]" becomes "::1".
  if (hostTo > hostFrom && text[hostFrom] == '[' && text[hostTo - 1] == ']') ++hostFrom, --hostTo;
  if (hostTo == hostFrom) return Fail(ERROR_INTERNET_INVALID_URL);

  size_t queryStart = text.find_first_of("?#", pathStart);
  if (queryStart == std::string::npos) queryStart = text.size();
  const bool wantsExtra = parts->lpszExtraInfo || parts->dwExtraInfoLength;
  const size_t pathEnd = wantsExtra ? queryStart : text.size();

  parts->nScheme = kind;
  parts->nPort = port;
  const char* base = url;
  // Parts are cut from the text copy's positions, which are the URL's own.
  if (!Deliver(base, 0, colon, &parts->lpszScheme, &parts->dwSchemeLength)) return FALSE;
  if (!Deliver(base, hostFrom, hostTo - hostFrom, &parts->lpszHostName, &parts->dwHostNameLength)) return FALSE;
  // Without user information both lengths stay 0, so a caller's buffers receive empty strings.
  size_t userLength = 0, passStart = authority, passLength = 0;
  if (userEnd != std::string::npos) {
    // The first colon splits, so "a:b:c@" gives user "a" and password "b:c".
    const size_t split = text.find(':', authority);
    userLength = (split != std::string::npos && split < userEnd ? split : userEnd) - authority;
    if (split != std::string::npos && split < userEnd) {
      passStart = split + 1;
      passLength = userEnd - passStart;
    }
  }
  if (!Deliver(base, authority, userLength, &parts->lpszUserName, &parts->dwUserNameLength)) return FALSE;
  if (!Deliver(base, passStart, passLength, &parts->lpszPassword, &parts->dwPasswordLength)) return FALSE;
  if (!Deliver(base, pathStart, pathEnd - pathStart, &parts->lpszUrlPath, &parts->dwUrlPathLength)) return FALSE;
  if (wantsExtra && !Deliver(base, queryStart, text.size() - queryStart, &parts->lpszExtraInfo, &parts->dwExtraInfoLength))
    return FALSE;
  return TRUE;
}
