/*
 * Runs one HTTP request through a libcurl multi handle on the calling thread. Send sets up the
 * easy handle and pumps until the reply's headers are complete; Available and Read then pump for
 * body bytes, which OnBody appends to mPending and Read consumes from mPendingPos. PumpUntil is
 * the loop they share: the callbacks and TakeFinished change the state during a pass, and its
 * condition looks at that state. Apart from mAborted the members are not synchronized, so one
 * thread at a time must drive a transfer.
 */
#include "platform/inet/inettransfer.h"

#include <cstring>
#include <mutex>

#include "platform/inet/wininet.h"
#include "platform/win32/handleapi.h"

namespace {

// A body that stops moving for this long ends the transfer.
constexpr long kStallSeconds = 60;
// How long one wait for the socket may last before the transfer is driven again.
constexpr int kPollMs = 100;

void GlobalInit() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace

DWORD InetErrorOf(CURLcode code) {
  switch (code) {
    case CURLE_OK: return ERROR_SUCCESS;
    case CURLE_URL_MALFORMAT: return ERROR_INTERNET_INVALID_URL;
    case CURLE_UNSUPPORTED_PROTOCOL: return ERROR_INTERNET_UNRECOGNIZED_SCHEME;
    case CURLE_COULDNT_RESOLVE_HOST: return ERROR_INTERNET_NAME_NOT_RESOLVED;
    case CURLE_COULDNT_CONNECT: return ERROR_INTERNET_CANNOT_CONNECT;
    case CURLE_OPERATION_TIMEDOUT: return ERROR_INTERNET_TIMEOUT;
    case CURLE_PEER_FAILED_VERIFICATION: return ERROR_INTERNET_INVALID_CA;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE: return ERROR_INTERNET_SECURITY_CHANNEL_ERROR;
    // Also covers the CURLE_RECV_ERROR that PumpUntil sets when the multi handle itself fails.
    default: return ERROR_INTERNET_CONNECTION_ABORTED;
  }
}

// The easy handle has to leave the multi handle before either is cleaned up. The header list goes
// last, since libcurl uses it without copying it. After a Send that never ran or failed early the
// pointers may be null.
TInetTransfer::~TInetTransfer() {
  if (mMulti && mEasy) curl_multi_remove_handle(mMulti, mEasy);
  if (mEasy) curl_easy_cleanup(mEasy);
  if (mMulti) curl_multi_cleanup(mMulti);
  curl_slist_free_all(mHeaderList);
}

size_t TInetTransfer::OnBody(char* data, size_t size, size_t count, void* self) {
  auto* t = static_cast<TInetTransfer*>(self);
  // Drop what was read already before the buffer grows.
  if (t->mPendingPos == t->mPending.size()) {
    t->mPending.clear();
    t->mPendingPos = 0;
  }
  t->mPending.append(data, size * count);
  // Returning any other count would make libcurl end the transfer with a write error.
  return size * count;
}

size_t TInetTransfer::OnHeader(char* data, size_t size, size_t count, void* self) {
  auto* t = static_cast<TInetTransfer*>(self);
  const size_t n = size * count;
  // The blank line ends a header block; an interim 1xx block is followed by another.
  if ((n == 2 && data[0] == '\r' && data[1] == '\n') || (n == 1 && data[0] == '\n')) {
    // The status is that of the block just ended: a 100 keeps the wait going, a 200 or a 404 ends
    // it.
    if (t->GetStatusCode() >= 200) t->mHeadersDone = true;
  }
  return n;
}

// libcurl reports the end of a transfer only through this message queue, so it is drained after
// each successful perform.
void TInetTransfer::TakeFinished() {
  int left = 0;
  while (CURLMsg* message = curl_multi_info_read(mMulti, &left)) {
    if (message->msg == CURLMSG_DONE) {
      mFinished = true;
      mResult = message->data.result;
    }
  }
}

template <typename Condition>
bool TInetTransfer::PumpUntil(Condition done) {
  for (;;) {
    // Checked on every pass, so neither is noticed later than one poll after it happens.
    if (mAborted.load(std::memory_order_acquire)) {
      SetLastError(ERROR_INTERNET_OPERATION_CANCELLED);
      return false;
    }
    // A finished transfer is exempt, so a body that is already buffered can still be read after
    // the deadline.
    if (!mFinished && mDeadlineMs != 0 &&
        std::chrono::steady_clock::now() - mStart >= std::chrono::milliseconds(mDeadlineMs)) {
      SetLastError(ERROR_INTERNET_TIMEOUT);
      return false;
    }
    // Tested before the result, so bytes that arrived ahead of a broken connection are handed out
    // first and the error comes once they are consumed.
    if (done()) return true;
    if (mFinished) {
      // A clean end counts as success even though the condition does not hold; callers must check
      // for themselves what they got.
      if (mResult == CURLE_OK) return true;
      SetLastError(InetErrorOf(mResult));
      return false;
    }
    int running = 0;
    if (curl_multi_perform(mMulti, &running) != CURLM_OK) {
      // No completion message follows this failure, so the result is set here and the next pass
      // reports it.
      mFinished = true;
      mResult = CURLE_RECV_ERROR;
      continue;
    }
    TakeFinished();
    // Skipping the poll here avoids waiting on the socket when there is already something to
    // return.
    if (done() || mFinished) continue;
    curl_multi_poll(mMulti, nullptr, 0, kPollMs, nullptr);
  }
}

bool TInetTransfer::Send(const void* body, DWORD size) {
  // One object carries one exchange; a second Send is refused.
  if (mSent) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  GlobalInit();
  mEasy = curl_easy_init();
  mMulti = curl_multi_init();
  if (!mEasy || !mMulti) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return false;
  }
  mSent = true;
  mStart = std::chrono::steady_clock::now();
  curl_easy_setopt(mEasy, CURLOPT_URL, mUrl.c_str());
  curl_easy_setopt(mEasy, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(mEasy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(mEasy, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(mEasy, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!mCaFile.empty()) curl_easy_setopt(mEasy, CURLOPT_CAINFO, mCaFile.c_str());
  curl_easy_setopt(mEasy, CURLOPT_CONNECTTIMEOUT_MS, long(mConnectTimeoutMs));
  // Less than one byte per second over kStallSeconds ends the transfer as timed out, which
  // InetErrorOf maps to ERROR_INTERNET_TIMEOUT.
  curl_easy_setopt(mEasy, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(mEasy, CURLOPT_LOW_SPEED_TIME, kStallSeconds);
  curl_easy_setopt(mEasy, CURLOPT_WRITEFUNCTION, &TInetTransfer::OnBody);
  curl_easy_setopt(mEasy, CURLOPT_WRITEDATA, this);
  curl_easy_setopt(mEasy, CURLOPT_HEADERFUNCTION, &TInetTransfer::OnHeader);
  curl_easy_setopt(mEasy, CURLOPT_HEADERDATA, this);
  // The body arrives as sent, never decoded behind the caller's back.
  curl_easy_setopt(mEasy, CURLOPT_HTTP_CONTENT_DECODING, 0L);
  if (mVerb == "POST") {
    curl_easy_setopt(mEasy, CURLOPT_POST, 1L);
    // The size must be set before COPYPOSTFIELDS, which copies that many bytes and would otherwise
    // stop at the first zero. The copy lets the caller reuse its buffer.
    curl_easy_setopt(mEasy, CURLOPT_POSTFIELDSIZE, long(size));
    curl_easy_setopt(mEasy, CURLOPT_COPYPOSTFIELDS, body && size ? static_cast<const char*>(body) : "");
    // No "Expect: 100-continue" round trip for a form.
    mHeaderList = curl_slist_append(mHeaderList, "Expect:");
  } else if (mVerb != "GET") {
    curl_easy_setopt(mEasy, CURLOPT_CUSTOMREQUEST, mVerb.c_str());
  }
  for (const std::string& header : mHeaders) mHeaderList = curl_slist_append(mHeaderList, header.c_str());
  curl_easy_setopt(mEasy, CURLOPT_HTTPHEADER, mHeaderList);
  curl_multi_add_handle(mMulti, mEasy);
  if (!PumpUntil([this] { return mHeadersDone; })) return false;
  if (!mHeadersDone) {  // ended without a reply
    SetLastError(ERROR_INTERNET_CONNECTION_ABORTED);
    return false;
  }
  return true;
}

bool TInetTransfer::Available(DWORD* count) {
  if (!mSent) {
    SetLastError(ERROR_INVALID_HANDLE);
    return false;
  }
  if (!PumpUntil([this] { return mPendingPos < mPending.size(); })) return false;
  const size_t buffered = mPending.size() - mPendingPos;
  // At the clean end of the body nothing is buffered and the count is 0. Larger amounts are capped
  // at what a DWORD holds.
  if (count) *count = buffered > 0xFFFFFFFFu ? 0xFFFFFFFFu : DWORD(buffered);
  return true;
}

bool TInetTransfer::Read(void* buffer, DWORD size, DWORD* read) {
  if (read) *read = 0;
  DWORD buffered = 0;
  // A zero size skips the wait and succeeds with nothing read.
  if (size > 0 && !Available(&buffered)) return false;
  const DWORD n = buffered < size ? buffered : size;
  if (n > 0) std::memcpy(buffer, mPending.data() + mPendingPos, n);
  // With 100 bytes buffered and 40 asked for, 60 stay for the next call.
  mPendingPos += n;
  if (read) *read = n;
  return true;
}

long TInetTransfer::GetStatusCode() const {
  // Stays 0 until a status line has arrived.
  long code = 0;
  if (mEasy) curl_easy_getinfo(mEasy, CURLINFO_RESPONSE_CODE, &code);
  return code;
}

long long TInetTransfer::GetContentLength() const {
  curl_off_t length = -1;
  if (mEasy) curl_easy_getinfo(mEasy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
  return length;
}
