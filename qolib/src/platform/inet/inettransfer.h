// One HTTP exchange over libcurl, driven by the thread that reads it: the transfer only
// moves while Send, Available or Read wait for it.
#pragma once

#include <curl/curl.h>

#include <atomic>
#include <chrono>
#include <string>
#include <vector>

#include "platform/win32/windef.h"

class TInetTransfer {
 public:
  TInetTransfer() {}
  ~TInetTransfer();
  TInetTransfer(const TInetTransfer&) = delete;
  TInetTransfer& operator=(const TInetTransfer&) = delete;

  std::string mUrl;
  std::string mVerb = "GET";
  std::vector<std::string> mHeaders;
  std::string mCaFile;  // extra trusted certificates; empty for the system's only
  DWORD mConnectTimeoutMs = 30000;

  // Starts the exchange and waits for the reply's headers. False with the last error set.
  bool Send(const void* body, DWORD size);
  // Waits until body bytes are buffered or the body ended; 0 at its end.
  bool Available(DWORD* count);
  // Copies up to size buffered bytes (waiting for some when none are buffered).
  bool Read(void* buffer, DWORD size, DWORD* read);
  bool IsSent() const { return mSent; }
  long GetStatusCode() const;
  // Any thread: the wait in progress, and every later one, fails as cancelled.
  void Abort() { mAborted.store(true, std::memory_order_release); }
  // Waits end with a timeout once ms have passed since Send began (0: no deadline).
  void SetDeadline(DWORD ms) { mDeadlineMs = ms; }
  // -1 when the reply has no Content-Length header.
  long long GetContentLength() const;

 private:
  // Drives the transfer until the condition holds or it has ended; false when it ended
  // with an error (last error set).
  template <typename Condition>
  bool PumpUntil(Condition done);
  void TakeFinished();
  static size_t OnBody(char* data, size_t size, size_t count, void* self);
  static size_t OnHeader(char* data, size_t size, size_t count, void* self);

  CURL* mEasy = nullptr;
  CURLM* mMulti = nullptr;
  curl_slist* mHeaderList = nullptr;
  std::string mPending;
  size_t mPendingPos = 0;
  bool mSent = false;
  bool mHeadersDone = false;
  bool mFinished = false;
  CURLcode mResult = CURLE_OK;
  std::atomic<bool> mAborted{false};
  DWORD mDeadlineMs = 0;
  std::chrono::steady_clock::time_point mStart;
};

// The Internet error code of a libcurl result.
DWORD InetErrorOf(CURLcode code);
