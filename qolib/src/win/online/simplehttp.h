// TSimpleHttp: one HTTP or HTTPS request at a time, a GET of a URL or a form POST, whose
// reply a worker thread of its own collects into memory or writes to a file. The owner
// starts the request and polls; nothing is locked.
#pragma once

#include <atomic>
#include <string>

#include "core/base/tstr.h"

// Request status.
enum : i32 {
  kHttpRunning = 0,
  kHttpFinished = 1,
  kHttpFailed = 2,
  kHttpFileError = 3,
};

// Start flags.
enum : u32 {
  kHttpNoCacheWrite = 1,
  // Asked to accept a certificate whose name does not match; never honoured: names are
  // always checked.
  kHttpIgnoreCertName = 2,
};

// The setting naming a PEM file whose certificates HTTPS requests trust beside the
// system's (a test's own authority, a game's private service).
constexpr const char* kSettingHttpCaFile = "httpcafile";
// The setting giving the seconds a request may take in all, headers and body (default
// 300); a request still running then fails as a stalled one does.
constexpr const char* kSettingHttpDeadline = "httpdeadline";
constexpr u32 kDefaultHttpDeadlineSeconds = 300;

// The record a request's worker owns; the owner writes only mCancel. The worker publishes
// mStatus last (release), so the owner may read mBuffer once it reads kHttpFinished.
struct TSimpleHttpRequest {
  std::string mUrl;
  std::string mFile;  // the real path the reply goes to; empty: memory
  bool mFileRefused = false;  // the file name has no writable real path
  std::string mBody;
  std::string mCaFile;
  void* mInternet = nullptr;
  // The request handle while the transfer runs: the owner closes it to cancel a wait.
  std::atomic<void*> mHandle{nullptr};
  u32 mDeadlineMs = 0;
  std::atomic<bool> mTransferring{false};  // the worker holds a request handle
  std::atomic<u32> mBytesRead{0};
  std::atomic<u32> mContentLength{0};
  u32 mCapacity = 0;
  u32 mFlags = 0;
  u32 mMaxBytes = 0;  // memory and file alike; 0: no limit below the largest buffer
  u8* mBuffer = nullptr;
  std::atomic<bool> mCancel{false};
  bool mPost = false;
  std::atomic<i32> mStatus{kHttpRunning};
};

class TSimpleHttp {
 public:
  TSimpleHttp();
  virtual ~TSimpleHttp();
  TSimpleHttp(const TSimpleHttp&) = delete;
  TSimpleHttp& operator=(const TSimpleHttp&) = delete;

  // file: an engine file name that receives the reply; null or empty keeps it in memory.
  void SetUrl(const char* url, bool post, const char* file);
  void AddParameter(const char* name, const char* value);
  void AddParameter(const char* name, i32 value);
  // A reply longer than this many bytes fails the request, kept in memory or written to
  // a file (0: no limit of its own).
  void SetMaxReplySize(u32 bytes) { mMaxReplySize = bytes; }
  TSimpleHttpRequest* Start(u32 flags);

  i32 GetStatus() const;
  // The reply's Content-Length while the transfer runs; 0 otherwise.
  i32 GetContentLength() const;
  u32 GetBytesRead() const;
  // The received bytes, followed by a zero byte, once the status is kHttpFinished; else
  // null. Valid until the next SetUrl, Start or the destruction.
  const u8* GetContents() const;

  // Request records whose worker has not yet freed them (tests and diagnostics).
  static i32 CountLiveRequests();

 private:
  void Cancel();

  TStr mUrl;
  TStr mFile;
  TStr mBody;
  bool mFirstParam = true;
  bool mPost = false;
  u32 mMaxReplySize = 0;
  TSimpleHttpRequest* mRequest = nullptr;
};

// Percent form of the characters that would break a form field or a URL (between 32 and
// 125) and of control bytes; every other byte, UTF-8 included, is copied.
TStr UrlEscape(const char* text);

