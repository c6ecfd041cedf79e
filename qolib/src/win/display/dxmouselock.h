// Scoped helpers of the display handler: the wait on the context's cursor mutex, and a
// re-entry guard over a bool flag.
#pragma once

#include "platform/win32/windef.h"

// Waits without limit, or at most 5 ms; held only when the wait succeeded.
class TDXMouseLock {
 public:
  TDXMouseLock(HANDLE mutex, bool limited);
  ~TDXMouseLock();
  TDXMouseLock(const TDXMouseLock&) = delete;
  TDXMouseLock& operator=(const TDXMouseLock&) = delete;
  bool IsHeld() const { return mResult == WAIT_OBJECT_0; }

 private:
  HANDLE mMutex;
  DWORD mResult;
};

// Sets the flag for its lifetime and writes the saved value back at the end.
class TReentryGuard {
 public:
  explicit TReentryGuard(bool* flag) : mSaved(*flag), mFlag(flag) { *flag = true; }
  ~TReentryGuard() { *mFlag = mSaved; }
  TReentryGuard(const TReentryGuard&) = delete;
  TReentryGuard& operator=(const TReentryGuard&) = delete;
  bool WasClear() const { return !mSaved; }

 private:
  bool mSaved;
  bool* mFlag;
};
