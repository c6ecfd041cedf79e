// The request worker of TSimpleHttp, on its own thread.
#include "win/online/simplehttpworker.h"

#include <strings.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "core/base/log.h"
#include "core/files/safewriter.h"
#include "platform/win32/handleapi.h"

namespace {

constexpr DWORD kBlockSize = 32768;
// Memory replies stay below 1 GiB, so a doubled capacity always fits a u32.
constexpr u32 kMaxMemoryReply = 0x40000000u;

// The shared Internet handle turned out to be invalid: a new one replaces it.
HINTERNET ReopenInternet(HINTERNET stale) {
  HINTERNET fresh = OpenInternet();
  HINTERNET expected = stale;
  if (gSharedInternet.compare_exchange_strong(expected, fresh)) {
    InternetCloseHandle(stale);
    return fresh;
  }
  // Another worker replaced it first.
  InternetCloseHandle(fresh);
  return expected;
}

// The request handle gets the request's deadline before anything is sent and becomes the
// one the owner closes to cancel. An owner that cancelled before it could see the handle
// has its cancel carried out here.
void PublishRequestHandle(TSimpleHttpRequest* r, HINTERNET handle) {
  InternetSetOptionA(handle, INTERNET_OPTION_DEADLINE, &r->mDeadlineMs, sizeof r->mDeadlineMs);
  r->mHandle.store(handle);
  if (r->mCancel.load()) InternetCloseHandle(handle);
}

struct TTransfer {
  explicit TTransfer(TSimpleHttpRequest* request) : r(request) {}
  TSimpleHttpRequest* r;
  HINTERNET connection = nullptr;
  HINTERNET handle = nullptr;
  TSafeWriter file;  // the target file while a download is written

  void SetStatus(i32 status) { r->mStatus.store(status, std::memory_order_release); }

  bool Connect(const char* host, INTERNET_PORT port, const char* kind) {
    connection = InternetConnectA(r->mInternet, host, port, nullptr, nullptr, INTERNET_SERVICE_HTTP, 0, 0);
    if (!connection && GetLastError() == ERROR_INVALID_HANDLE) {
      r->mInternet = ReopenInternet(r->mInternet);
      connection = InternetConnectA(r->mInternet, host, port, nullptr, nullptr, INTERNET_SERVICE_HTTP, 0, 0);
    }
    if (!connection) LogPrintf("Error creating connection (%s) %u", kind, GetLastError());
    return connection != nullptr;
  }

  // Steps 3 and 4: a request handle whose reply headers are in, or null.
  void Open() {
    const bool secure = strncasecmp(r->mUrl.c_str(), "https:", 6) == 0;
    const DWORD openFlags = (r->mFlags & kHttpNoCacheWrite) ? INTERNET_FLAG_NO_CACHE_WRITE : 0;
    if (!secure && !r->mPost) {
      handle = InternetOpenUrlA(r->mInternet, r->mUrl.c_str(), nullptr, 0, openFlags, DWORD_PTR(r));
      if (!handle && GetLastError() == ERROR_INVALID_HANDLE) {
        r->mInternet = ReopenInternet(r->mInternet);
        handle = InternetOpenUrlA(r->mInternet, r->mUrl.c_str(), nullptr, 0, openFlags, DWORD_PTR(r));
      }
      // The handle was published when it was made (ReportRequestHandle), before the wait
      // for the reply's headers.
      if (!handle) LogPrintf("Error creating connection (InternetOpenUrl) %u", GetLastError());
      return;
    }
    std::vector<char> host(r->mUrl.size() + 1), path(r->mUrl.size() + 2);
    URL_COMPONENTSA parts{};
    parts.dwStructSize = sizeof parts;
    parts.lpszHostName = host.data();
    parts.dwHostNameLength = DWORD(host.size());
    parts.lpszUrlPath = path.data();
    parts.dwUrlPathLength = DWORD(path.size());
    if (!InternetCrackUrlA(r->mUrl.c_str(), 0, 0, &parts)) {
      LogPrintf("Error creating connection (%s) %u", secure ? "HTTPS" : "POST", GetLastError());
      return;
    }
    // A secure URL is never fetched over plain HTTP, whatever its scheme's port.
    if (secure && parts.nScheme != INTERNET_SCHEME_HTTPS) return;
    DWORD requestFlags = INTERNET_FLAG_NO_CACHE_WRITE | INTERNET_FLAG_PRAGMA_NOCACHE;
    if (secure) requestFlags |= INTERNET_FLAG_SECURE;
    if (!Connect(host.data(), parts.nPort, secure ? "HTTPS" : "POST")) return;
    handle = HttpOpenRequestA(connection, r->mPost ? "POST" : "GET", path.data(), nullptr, nullptr, nullptr,
                              requestFlags, DWORD_PTR(r));
    if (!handle) return;
    PublishRequestHandle(r, handle);
    if (!r->mCaFile.empty())
      InternetSetOptionA(handle, INTERNET_OPTION_CA_FILE, r->mCaFile.data(), DWORD(r->mCaFile.size()));
    BOOL sent;
    if (r->mPost) {
      HttpAddRequestHeadersA(handle, "Content-Type: application/x-www-form-urlencoded", 0xFFFFFFFFu,
                             HTTP_ADDREQ_FLAG_ADD);
      sent = HttpSendRequestA(handle, nullptr, 0, r->mBody.data(), DWORD(r->mBody.size()));
    } else {
      sent = HttpSendRequestA(handle, nullptr, 0, nullptr, 0);
    }
    if (!sent) {
      InternetCloseHandle(handle);
      handle = nullptr;
    }
  }

  // The owner's limit holds for a file as for memory; without one, memory stays below
  // its largest buffer and a file below what the byte count can hold.
  bool WithinLimit(u32 size) const {
    const u32 limit = r->mMaxBytes ? r->mMaxBytes : file.IsOpen() ? 0xFFFFFFFFu : kMaxMemoryReply;
    const u32 have = r->mBytesRead.load(std::memory_order_relaxed);
    if (size <= limit && have <= limit - size) return true;
    LogPrintf("HTTP reply larger than %u bytes refused", limit);
    return false;
  }

  // Step 9: the piece goes behind the received bytes, a zero byte after it.
  bool Append(const u8* data, u32 size) {
    const u32 have = r->mBytesRead.load(std::memory_order_relaxed);
    if (u64(have) + size + 1 > r->mCapacity) {
      u32 capacity = r->mCapacity ? r->mCapacity : 1;
      while (u64(capacity) < u64(have) + size + 1) capacity *= 2;
      u8* grown = static_cast<u8*>(std::malloc(capacity));
      if (!grown) return false;
      std::memcpy(grown, r->mBuffer, have);
      std::free(r->mBuffer);
      r->mBuffer = grown;
      r->mCapacity = capacity;
    }
    std::memcpy(r->mBuffer + have, data, size);
    r->mBuffer[have + size] = 0;
    return true;
  }

  bool Store(const u8* data, u32 size) { return file.IsOpen() ? file.Write(data, size) : Append(data, size); }

  // Steps 7 to 9. The reply goes to a file beside the target, renamed over it once whole.
  i32 Receive() {
    if (!r->mFile.empty() || r->mFileRefused) {
      // An error page is not the file that was asked for.
      DWORD code = 0, size = sizeof code;
      if (HttpQueryInfoA(handle, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &code, &size, nullptr) &&
          code >= 400) {
        LogPrintf("HTTP download refused: status %u", code);
        return kHttpFailed;
      }
      if (r->mFileRefused) return kHttpFileError;
      if (!file.Begin(r->mFile.c_str())) {
        LogPrintf("HTTP download cannot write %s: %s", r->mFile.c_str(), file.GetReason().CStr());
        return kHttpFileError;
      }
    } else {
      r->mBuffer = static_cast<u8*>(std::malloc(1));
      if (!r->mBuffer) return kHttpFailed;
      r->mBuffer[0] = 0;
      r->mCapacity = 1;
    }
    std::vector<u8> block(kBlockSize);
    while (!r->mCancel.load(std::memory_order_acquire)) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      DWORD available = 0;
      if (!InternetQueryDataAvailable(handle, &available, 0, 0)) return kHttpFailed;
      if (available == 0) return FinishFile() ? kHttpFinished : kHttpFileError;
      while (available > 0) {
        DWORD read = 0;
        const DWORD want = available < kBlockSize ? available : kBlockSize;
        if (!InternetReadFile(handle, block.data(), want, &read) || read == 0) return kHttpFailed;
        if (!WithinLimit(read)) return kHttpFailed;
        if (!Store(block.data(), read)) return file.IsOpen() ? kHttpFileError : kHttpFailed;
        r->mBytesRead.fetch_add(read, std::memory_order_relaxed);
        available -= read;
      }
    }
    return kHttpRunning;  // cancelled: the owner has gone
  }

  bool FinishFile() {
    if (!file.IsOpen() || file.Commit()) return true;
    LogPrintf("HTTP download cannot write %s: %s", r->mFile.c_str(), file.GetReason().CStr());
    return false;
  }

  void Run() {
    Open();
    if (!handle) {
      SetStatus(kHttpFailed);
      CleanUp();
      return;
    }
    DWORD length = 0, size = sizeof length;
    if (HttpQueryInfoA(handle, HTTP_QUERY_CONTENT_LENGTH | HTTP_QUERY_FLAG_NUMBER, &length, &size, nullptr))
      r->mContentLength.store(length);
    r->mTransferring.store(true, std::memory_order_release);
    const i32 status = Receive();
    CleanUp();
    if (status != kHttpRunning) SetStatus(status);
  }

  // Step 10; a file that did not arrive whole is removed.
  void CleanUp() {
    r->mTransferring.store(false, std::memory_order_release);
    r->mHandle.store(nullptr, std::memory_order_release);
    if (handle) InternetCloseHandle(handle);
    if (connection) InternetCloseHandle(connection);
    handle = connection = nullptr;
    file.Abort();
  }
};

}  // namespace

void ReportRequestHandle(HINTERNET, DWORD_PTR context, DWORD status, LPVOID info, DWORD) {
  if (status != INTERNET_STATUS_HANDLE_CREATED || !context || !info) return;
  const auto* created = static_cast<const INTERNET_ASYNC_RESULT*>(info);
  PublishRequestHandle(reinterpret_cast<TSimpleHttpRequest*>(context), reinterpret_cast<HINTERNET>(created->dwResult));
}

void RunSimpleHttpRequest(TSimpleHttpRequest* request) {
  TTransfer transfer(request);
  transfer.Run();
  // The owner may still read the reply; it lets go by setting the cancel flag.
  while (!request->mCancel.load(std::memory_order_acquire))
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  std::free(request->mBuffer);
  delete request;
  gLiveHttpRequests.fetch_sub(1);
}
