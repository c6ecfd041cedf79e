// Stand-in: the HTTP part of the Internet interface the engine uses, our own declarations
// over libcurl. Test configuration: wininet_test_config.h.
//
// Certificates and host names are always verified against the system's trusted
// certificates; a request may add the certificates of one file to them
// (INTERNET_OPTION_CA_FILE, the stand-in's own option). Handles are keys into a
// process-wide table: a closed or unknown handle is ERROR_INVALID_HANDLE, never
// dereferenced. A request handle belongs to one thread at a time.
//
// HttpSendRequestA and InternetOpenUrlA return once the reply's headers are in (any HTTP
// status counts as sent); InternetQueryDataAvailable and InternetReadFile wait for body
// bytes and report 0 at the end of the body. Closing a request handle from another thread
// ends a wait in progress on it (ERROR_INTERNET_OPERATION_CANCELLED).
#pragma once

#include "platform/win32/windef.h"
#include "platform/win32/wintypes.h"

typedef void* HINTERNET;
typedef WORD INTERNET_PORT;

#define INTERNET_OPEN_TYPE_PRECONFIG 0u
#define INTERNET_INVALID_PORT_NUMBER 0
#define INTERNET_DEFAULT_HTTP_PORT 80
#define INTERNET_DEFAULT_HTTPS_PORT 443
#define INTERNET_SERVICE_HTTP 3u

// Open and request flags.
#define INTERNET_FLAG_NO_CACHE_WRITE 0x04000000u
#define INTERNET_FLAG_SECURE 0x00800000u
#define INTERNET_FLAG_PRAGMA_NOCACHE 0x00000100u

#define HTTP_ADDREQ_FLAG_ADD 0x20000000u

// HttpQueryInfoA levels and flag.
#define HTTP_QUERY_CONTENT_LENGTH 5u
#define HTTP_QUERY_STATUS_CODE 19u
#define HTTP_QUERY_FLAG_NUMBER 0x20000000u

// Options. INTERNET_OPTION_CA_FILE (a request handle, a zero-terminated path) is the
// stand-in's own: the certificates in that PEM file are trusted beside the system's.
// INTERNET_OPTION_DEADLINE (a request handle, a DWORD of milliseconds, 0 for none) is
// its own too: once that long has passed since the request was sent, every wait on it
// fails with ERROR_INTERNET_TIMEOUT, as a stalled transfer does.
#define INTERNET_OPTION_CONNECT_TIMEOUT 2u
#define INTERNET_OPTION_CA_FILE 0x7F000001u
#define INTERNET_OPTION_DEADLINE 0x7F000002u

// Errors (GetLastError).
#define ERROR_INTERNET_TIMEOUT 12002u
#define ERROR_INTERNET_INVALID_URL 12005u
#define ERROR_INTERNET_UNRECOGNIZED_SCHEME 12006u
#define ERROR_INTERNET_NAME_NOT_RESOLVED 12007u
#define ERROR_INTERNET_INVALID_OPTION 12009u
#define ERROR_INTERNET_OPERATION_CANCELLED 12017u
#define ERROR_INTERNET_INCORRECT_HANDLE_TYPE 12018u
#define ERROR_INTERNET_CANNOT_CONNECT 12029u
#define ERROR_INTERNET_CONNECTION_ABORTED 12030u
#define ERROR_INTERNET_INVALID_CA 12045u
#define ERROR_HTTP_HEADER_NOT_FOUND 12150u
#define ERROR_INTERNET_SECURITY_CHANNEL_ERROR 12157u

enum INTERNET_SCHEME {
  INTERNET_SCHEME_UNKNOWN = -1,
  INTERNET_SCHEME_HTTP = 3,
  INTERNET_SCHEME_HTTPS = 4,
};

// A part is wanted when its buffer is given (its length is the buffer's size) or when its
// length is nonzero (then a pointer into the URL and the part's length come back).
// Without an extra-info part the path keeps the query.
struct URL_COMPONENTSA {
  DWORD dwStructSize;
  LPSTR lpszScheme;
  DWORD dwSchemeLength;
  INTERNET_SCHEME nScheme;
  LPSTR lpszHostName;
  DWORD dwHostNameLength;
  INTERNET_PORT nPort;
  LPSTR lpszUserName;
  DWORD dwUserNameLength;
  LPSTR lpszPassword;
  DWORD dwPasswordLength;
  LPSTR lpszUrlPath;
  DWORD dwUrlPathLength;
  LPSTR lpszExtraInfo;
  DWORD dwExtraInfoLength;
};

HINTERNET InternetOpenA(LPCSTR agent, DWORD accessType, LPCSTR proxy, LPCSTR proxyBypass, DWORD flags);
// Only notes the host and port; the connection is made when a request is sent.
HINTERNET InternetConnectA(HINTERNET internet, LPCSTR host, INTERNET_PORT port, LPCSTR user,
                           LPCSTR password, DWORD service, DWORD flags, DWORD_PTR context);
HINTERNET HttpOpenRequestA(HINTERNET connection, LPCSTR verb, LPCSTR path, LPCSTR version,
                           LPCSTR referrer, LPCSTR* acceptTypes, DWORD flags, DWORD_PTR context);
BOOL HttpAddRequestHeadersA(HINTERNET request, LPCSTR headers, DWORD length, DWORD modifiers);
BOOL HttpSendRequestA(HINTERNET request, LPCSTR headers, DWORD headersLength, LPVOID optional,
                      DWORD optionalLength);
// Status callbacks: a callback set on an Internet handle hears of the requests opened on
// it with a nonzero context. InternetOpenUrlA reports INTERNET_STATUS_HANDLE_CREATED (an
// INTERNET_ASYNC_RESULT whose dwResult is the new request handle) before it sends the
// request, on the calling thread, so the handle can be closed from another thread to end
// the wait for the reply, and given options that hold for the whole exchange.
#define INTERNET_STATUS_HANDLE_CREATED 60u
struct INTERNET_ASYNC_RESULT {
  DWORD_PTR dwResult;
  DWORD dwError;
};
typedef void (*INTERNET_STATUS_CALLBACK)(HINTERNET internet, DWORD_PTR context, DWORD status, LPVOID info,
                                         DWORD infoLength);
// The callback before (null for none); INTERNET_INVALID_STATUS_CALLBACK for a handle that
// is not an Internet handle.
#define INTERNET_INVALID_STATUS_CALLBACK ((INTERNET_STATUS_CALLBACK)(intptr_t)-1)
INTERNET_STATUS_CALLBACK InternetSetStatusCallback(HINTERNET internet, INTERNET_STATUS_CALLBACK callback);

// A GET of an http or https URL, sent at once.
HINTERNET InternetOpenUrlA(HINTERNET internet, LPCSTR url, LPCSTR headers, DWORD headersLength,
                           DWORD flags, DWORD_PTR context);
BOOL InternetQueryDataAvailable(HINTERNET request, DWORD* available, DWORD flags, DWORD_PTR context);
BOOL InternetReadFile(HINTERNET request, LPVOID buffer, DWORD toRead, DWORD* read);
// With HTTP_QUERY_FLAG_NUMBER the value is a DWORD; otherwise text (ERROR_INSUFFICIENT_BUFFER
// and the size needed when the buffer is short). ERROR_HTTP_HEADER_NOT_FOUND without it.
BOOL HttpQueryInfoA(HINTERNET request, DWORD infoLevel, LPVOID buffer, DWORD* bufferLength, DWORD* index);
BOOL InternetQueryOptionA(HINTERNET handle, DWORD option, LPVOID buffer, DWORD* bufferLength);
BOOL InternetSetOptionA(HINTERNET handle, DWORD option, LPVOID buffer, DWORD bufferLength);
BOOL InternetCrackUrlA(LPCSTR url, DWORD urlLength, DWORD flags, URL_COMPONENTSA* components);
BOOL InternetCloseHandle(HINTERNET handle);
