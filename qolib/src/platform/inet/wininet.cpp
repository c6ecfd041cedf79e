// The Internet interface's calls over the handle table and libcurl transfers.
#include "platform/inet/wininet.h"

#include <strings.h>

#include <cstring>
#include <mutex>
#include <utility>

#include "platform/inet/inethandles.h"
#include "platform/inet/wininet_test_config.h"
#include "platform/win32/handleapi.h"

namespace {

// Guards the connection record and the two failure settings below, which calls on different
// threads share.
std::mutex gTestLock;
std::vector<std::pair<std::string, INTERNET_PORT>> gConnects;
// A game never takes the record: it keeps the latest connections only.
constexpr size_t kKeptConnects = 64;
int gFailCount = 0;
DWORD gFailError = 0;

// A configured failure of the next connection, if any.
bool TakeInjectedFailure() {
  std::lock_guard<std::mutex> lock(gTestLock);
  if (gFailCount <= 0) return false;
  // A count of 2 fails the next two attempts, and later ones go through again.
  --gFailCount;
  SetLastError(gFailError);
  return true;
}

// "[host]" for an IPv6 literal, so the URL stays well formed.
std::string UrlHost(const std::string& host) {
  return host.find(':') != std::string::npos ? "[" + host + "]" : host;
}

}  // namespace

std::vector<std::pair<std::string, INTERNET_PORT>> QoInetTakeConnects() {
  std::lock_guard<std::mutex> lock(gTestLock);
  // Leaves the record empty, so a connection is reported by one call only.
  return std::exchange(gConnects, {});
}

void QoInetFailNextConnects(int count, DWORD error) {
  std::lock_guard<std::mutex> lock(gTestLock);
  gFailCount = count;
  gFailError = error;
}

HINTERNET InternetOpenA(LPCSTR agent, DWORD accessType, LPCSTR proxy, LPCSTR proxyBypass, DWORD flags) {
  (void)accessType, (void)proxy, (void)proxyBypass, (void)flags;
  auto session = std::make_shared<TInetSession>();
  session->mAgent = agent ? agent : "";
  return InetAddHandle(session);
}

HINTERNET InternetConnectA(HINTERNET internet, LPCSTR host, INTERNET_PORT port, LPCSTR user,
                           LPCSTR password, DWORD service, DWORD flags, DWORD_PTR context) {
  (void)user, (void)password, (void)flags, (void)context;
  // The session is checked but not linked to the connection, so closing it leaves the connection's
  // handle valid.
  if (!InetFind<TInetSession>(internet, kInetSession)) return nullptr;
  {
    std::lock_guard<std::mutex> lock(gTestLock);
    if (gConnects.size() == kKeptConnects) gConnects.erase(gConnects.begin());
    // Recorded before the injected failure and the argument checks, so failed attempts show up
    // too, a null host as an empty name.
    gConnects.emplace_back(host ? host : "", port);
  }
  if (TakeInjectedFailure()) return nullptr;
  if (!host || !*host || service != INTERNET_SERVICE_HTTP) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto connection = std::make_shared<TInetConnection>();
  connection->mHost = host;
  connection->mPort = port;
  return InetAddHandle(connection);
}

HINTERNET HttpOpenRequestA(HINTERNET connection, LPCSTR verb, LPCSTR path, LPCSTR version,
                           LPCSTR referrer, LPCSTR* acceptTypes, DWORD flags, DWORD_PTR context) {
  (void)version, (void)referrer, (void)acceptTypes, (void)context;
  auto target = InetFind<TInetConnection>(connection, kInetConnection);
  if (!target) return nullptr;
  // Whether TLS is used depends on this request's flags, not on the connection.
  const bool secure = (flags & INTERNET_FLAG_SECURE) != 0;
  INTERNET_PORT port = target->mPort;
  // Port 0 leaves the choice to the scheme: 443 for a secure request, 80 otherwise.
  if (port == INTERNET_INVALID_PORT_NUMBER) port = secure ? INTERNET_DEFAULT_HTTPS_PORT : INTERNET_DEFAULT_HTTP_PORT;
  std::string where = path && *path ? path : "/";
  if (where[0] != '/') where = "/" + where;
  auto request = std::make_shared<TInetRequest>();
  request->mTransfer.mVerb = verb && *verb ? verb : "GET";
  request->mTransfer.mUrl = std::string(secure ? "https://" : "http://") + UrlHost(target->mHost) + ":" +
                            std::to_string(port) + where;
  if (flags & INTERNET_FLAG_PRAGMA_NOCACHE) request->mTransfer.mHeaders.push_back("Pragma: no-cache");
  return InetAddHandle(request);
}

BOOL HttpAddRequestHeadersA(HINTERNET request, LPCSTR headers, DWORD length, DWORD modifiers) {
  (void)modifiers;
  auto target = InetFind<TInetRequest>(request, kInetRequest);
  if (!target) return FALSE;
  if (!headers) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // The all-ones length marks a zero-terminated string; with any other length exactly that many
  // bytes are read.
  std::string text = length == 0xFFFFFFFFu ? std::string(headers) : std::string(headers, length);
  // One header per line; line breaks never reach the wire inside a header.
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find_first_of("\r\n", start);
    if (end == std::string::npos) end = text.size();
    // Empty pieces are skipped, which also handles the pair "\r\n". For "A: 1\r\nB: 2" the first
    // header ends at 4, the piece at 5 is empty and the second header starts at 6.
    if (end > start) target->mTransfer.mHeaders.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return TRUE;
}

BOOL HttpSendRequestA(HINTERNET request, LPCSTR headers, DWORD headersLength, LPVOID optional,
                      DWORD optionalLength) {
  auto target = InetFind<TInetRequest>(request, kInetRequest);
  if (!target) return FALSE;
  // These join the headers added earlier, and must be in place before Send, which builds libcurl's
  // list from them once.
  if (headers && !HttpAddRequestHeadersA(request, headers, headersLength, HTTP_ADDREQ_FLAG_ADD)) return FALSE;
  return target->mTransfer.Send(optional, optionalLength) ? TRUE : FALSE;
}

INTERNET_STATUS_CALLBACK InternetSetStatusCallback(HINTERNET internet, INTERNET_STATUS_CALLBACK callback) {
  auto session = InetFind<TInetSession>(internet, kInetSession);
  if (!session) return INTERNET_INVALID_STATUS_CALLBACK;
  // The swap is atomic, so a request being opened on another thread sees either the old callback
  // or the new one.
  return session->mCallback.exchange(callback);
}

HINTERNET InternetOpenUrlA(HINTERNET internet, LPCSTR url, LPCSTR headers, DWORD headersLength,
                           DWORD flags, DWORD_PTR context) {
  (void)flags;
  auto session = InetFind<TInetSession>(internet, kInetSession);
  if (!session) return nullptr;
  // Shares the failure count with InternetConnectA, but an open made here is not entered in the
  // connection record.
  if (TakeInjectedFailure()) return nullptr;
  if (!url || !(strncasecmp(url, "http://", 7) == 0 || strncasecmp(url, "https://", 8) == 0)) {
    SetLastError(ERROR_INTERNET_UNRECOGNIZED_SCHEME);
    return nullptr;
  }
  auto request = std::make_shared<TInetRequest>();
  request->mTransfer.mUrl = url;
  // Registered before the callback and the send, so the callback can pass on a handle that already
  // works. The local pointer keeps the request alive even if another thread closes that handle
  // meanwhile.
  HINTERNET handle = InetAddHandle(request);
  if (headers && !HttpAddRequestHeadersA(handle, headers, headersLength, HTTP_ADDREQ_FLAG_ADD)) {
    // A failed open must not leave its request in the table, as the caller never gets the handle
    // to close.
    InetRemoveHandle(handle);
    return nullptr;
  }
  const INTERNET_STATUS_CALLBACK callback = session->mCallback.load();
  if (callback && context) {
    INTERNET_ASYNC_RESULT created{DWORD_PTR(handle), ERROR_SUCCESS};
    callback(internet, context, INTERNET_STATUS_HANDLE_CREATED, &created, sizeof created);
  }
  if (!request->mTransfer.Send(nullptr, 0)) {
    // Kept across the removal, so the caller sees why the send failed. The removal finds nothing
    // if the handle was closed during the wait, which does no harm.
    const DWORD error = GetLastError();
    InetRemoveHandle(handle);
    SetLastError(error);
    return nullptr;
  }
  return handle;
}

BOOL InternetQueryDataAvailable(HINTERNET request, DWORD* available, DWORD flags, DWORD_PTR context) {
  (void)flags, (void)context;
  auto target = InetFind<TInetRequest>(request, kInetRequest);
  // On a bad handle the lookup has already set the last error.
  return target && target->mTransfer.Available(available) ? TRUE : FALSE;
}

BOOL InternetReadFile(HINTERNET request, LPVOID buffer, DWORD toRead, DWORD* read) {
  auto target = InetFind<TInetRequest>(request, kInetRequest);
  if (!target) return FALSE;
  // A null buffer is accepted with a zero size, because Read then copies nothing.
  if (!buffer && toRead > 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return target->mTransfer.Read(buffer, toRead, read) ? TRUE : FALSE;
}

BOOL HttpQueryInfoA(HINTERNET request, DWORD infoLevel, LPVOID buffer, DWORD* bufferLength, DWORD* index) {
  (void)index;
  auto target = InetFind<TInetRequest>(request, kInetRequest);
  if (!target) return FALSE;
  if (!bufferLength) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Stays -1 for a request not yet sent, an unknown level or a reply without a length, and all
  // three end as ERROR_HTTP_HEADER_NOT_FOUND.
  long long value = -1;
  if (target->mTransfer.IsSent()) {
    // The mask removes the flag bits: 0x20000013 asks for level 19, the status code, as a number.
    switch (infoLevel & 0xFFFFu) {
      case HTTP_QUERY_CONTENT_LENGTH: value = target->mTransfer.GetContentLength(); break;
      case HTTP_QUERY_STATUS_CODE: value = target->mTransfer.GetStatusCode(); break;
      default: break;
    }
  }
  // A length of 4 GiB or more does not fit a DWORD and is reported as not found, in the text form
  // too.
  if (value < 0 || value > 0xFFFFFFFFll) {
    SetLastError(ERROR_HTTP_HEADER_NOT_FOUND);
    return FALSE;
  }
  if (infoLevel & HTTP_QUERY_FLAG_NUMBER) {
    if (*bufferLength < sizeof(DWORD) || !buffer) {
      *bufferLength = sizeof(DWORD);
      SetLastError(ERROR_INSUFFICIENT_BUFFER);
      return FALSE;
    }
    const DWORD number = DWORD(value);
    std::memcpy(buffer, &number, sizeof number);
    *bufferLength = sizeof number;
    return TRUE;
  }
  const std::string text = std::to_string(value);
  // A status of 404 needs 4 bytes with its zero. A short or null buffer gets 4 back as the size
  // needed; success returns 3.
  if (!buffer || *bufferLength < text.size() + 1) {
    *bufferLength = DWORD(text.size() + 1);
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  std::memcpy(buffer, text.c_str(), text.size() + 1);
  *bufferLength = DWORD(text.size());
  return TRUE;
}

BOOL InternetQueryOptionA(HINTERNET handle, DWORD option, LPVOID buffer, DWORD* bufferLength) {
  auto target = InetFind<TInetRequest>(handle, kInetRequest);
  if (!target) return FALSE;
  if (option != INTERNET_OPTION_CONNECT_TIMEOUT) {
    SetLastError(ERROR_INTERNET_INVALID_OPTION);
    return FALSE;
  }
  if (!buffer || !bufferLength || *bufferLength < sizeof(DWORD)) {
    if (bufferLength) *bufferLength = sizeof(DWORD);
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  // Copied bytewise, so the caller's buffer needs no particular alignment.
  std::memcpy(buffer, &target->mTransfer.mConnectTimeoutMs, sizeof(DWORD));
  *bufferLength = sizeof(DWORD);
  return TRUE;
}

BOOL InternetSetOptionA(HINTERNET handle, DWORD option, LPVOID buffer, DWORD bufferLength) {
  auto target = InetFind<TInetRequest>(handle, kInetRequest);
  if (!target) return FALSE;
  if (!buffer) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  switch (option) {
    case INTERNET_OPTION_CONNECT_TIMEOUT:
      // A buffer that is too short leaves the switch for the ERROR_INSUFFICIENT_BUFFER at the end.
      // Send reads this timeout once, so a later change does not affect a request already sent.
      if (bufferLength < sizeof(DWORD)) break;
      std::memcpy(&target->mTransfer.mConnectTimeoutMs, buffer, sizeof(DWORD));
      return TRUE;
    case INTERNET_OPTION_DEADLINE: {
      if (bufferLength < sizeof(DWORD)) break;
      DWORD ms;
      std::memcpy(&ms, buffer, sizeof ms);
      // Unlike the other two options this one also works after the send, as PumpUntil looks at it
      // on every pass; the time still counts from the start of Send.
      target->mTransfer.SetDeadline(ms);
      return TRUE;
    }
    case INTERNET_OPTION_CA_FILE:
      // Stops at the first zero or at bufferLength, so a path without a terminator is not read
      // past its end. It has to be set before the send.
      target->mTransfer.mCaFile = std::string(static_cast<const char*>(buffer), strnlen(static_cast<const char*>(buffer), bufferLength));
      return TRUE;
    default:
      SetLastError(ERROR_INTERNET_INVALID_OPTION);
      return FALSE;
  }
  SetLastError(ERROR_INSUFFICIENT_BUFFER);
  return FALSE;
}

BOOL InternetCloseHandle(HINTERNET handle) {
  // A second close of the same handle fails here. For a request, a wait in progress ends as
  // cancelled, and the object goes once the last call using it returns.
  if (!InetRemoveHandle(handle)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return TRUE;
}
