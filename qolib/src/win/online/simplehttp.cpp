#include "win/online/simplehttp.h"

#include <thread>

#include "core/base/settingsstore.h"
#include "core/files/safewriter.h"
#include "win/online/simplehttpworker.h"

std::atomic<HINTERNET> gSharedInternet{nullptr};
std::atomic<i32> gLiveHttpRequests{0};

HINTERNET OpenInternet() {
  HINTERNET internet = InternetOpenA("qolib", INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
  InternetSetStatusCallback(internet, &ReportRequestHandle);
  return internet;
}

TSimpleHttp::TSimpleHttp() {}

TSimpleHttp::~TSimpleHttp() { Cancel(); }

i32 TSimpleHttp::CountLiveRequests() { return gLiveHttpRequests.load(); }

void TSimpleHttp::Cancel() {
  if (!mRequest) return;
  // Read before the flag: the worker frees the record once it sees the flag. A handle
  // published after this read is closed by the worker itself (PublishRequestHandle).
  HINTERNET handle = mRequest->mHandle.load();
  mRequest->mCancel.store(true);
  mRequest = nullptr;
  // Closing the request handle ends a wait for bytes at once; a handle the worker has
  // closed meanwhile is refused harmlessly (handles are never reused).
  if (handle) InternetCloseHandle(handle);
}

void TSimpleHttp::SetUrl(const char* url, bool post, const char* file) {
  if (!gSharedInternet.load()) {
    HINTERNET fresh = OpenInternet();
    HINTERNET none = nullptr;
    if (!gSharedInternet.compare_exchange_strong(none, fresh)) InternetCloseHandle(fresh);
  }
  mUrl = url;
  mFile = file;
  mPost = post;
  mBody = TStr();
  mFirstParam = true;
  Cancel();
}

void TSimpleHttp::AddParameter(const char* name, const char* value) {
  TStr& target = mPost ? mBody : mUrl;
  if (mPost) {
    if (!mFirstParam) target += "&";
  } else {
    target += mFirstParam ? "?" : "&";
  }
  target += name;
  target += "=";
  target += UrlEscape(value);
  mFirstParam = false;
}

void TSimpleHttp::AddParameter(const char* name, i32 value) {
  AddParameter(name, TStr::Format("%d", value).CStr());
}

TSimpleHttpRequest* TSimpleHttp::Start(u32 flags) {
  Cancel();
  auto* request = new TSimpleHttpRequest();
  // Own copies: the engine string's counts are not shared across threads.
  request->mUrl.assign(mUrl.CStr(), size_t(mUrl.Length()));
  request->mBody.assign(mBody.CStr(), size_t(mBody.Length()));
  request->mCaFile = GetSetting(kSettingHttpCaFile, TStr()).CStr();
  // A value that is no positive number of seconds (or too many to count) keeps the default.
  const i32 seconds = GetSetting(kSettingHttpDeadline, TStr::Format("%u", kDefaultHttpDeadlineSeconds)).ToInt();
  request->mDeadlineMs = u32(seconds > 0 && seconds <= 4000000 ? seconds : i32(kDefaultHttpDeadlineSeconds)) * 1000;
  if (!mFile.IsEmpty()) {
    // The name is resolved here, on the owner's thread: the file name space is not shared.
    const TStr path = RealPathForWriting(mFile.CStr());
    if (path.IsEmpty()) request->mFileRefused = true;
    else request->mFile = path.CStr();
  }
  request->mInternet = gSharedInternet.load();
  request->mPost = mPost;
  request->mFlags = flags;
  request->mMaxBytes = mMaxReplySize;
  gLiveHttpRequests.fetch_add(1);
  std::thread(RunSimpleHttpRequest, request).detach();
  mRequest = request;
  return request;
}

i32 TSimpleHttp::GetStatus() const {
  return mRequest ? mRequest->mStatus.load(std::memory_order_acquire) : kHttpFailed;
}

i32 TSimpleHttp::GetContentLength() const {
  if (!mRequest || !mRequest->mTransferring.load(std::memory_order_acquire)) return 0;
  return i32(mRequest->mContentLength.load());
}

u32 TSimpleHttp::GetBytesRead() const { return mRequest ? mRequest->mBytesRead.load() : 0; }

const u8* TSimpleHttp::GetContents() const {
  if (GetStatus() != kHttpFinished) return nullptr;
  return mRequest->mBuffer;
}
