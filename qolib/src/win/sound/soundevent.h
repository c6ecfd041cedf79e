// An auto-reset event for DirectSound's position notifications: the stand-in signals it
// through its event hook. The win32 stand-in has no events; this takes their place.
#pragma once

#include <atomic>

#include "platform/win32/windef.h"

class TSoundEvent {
 public:
  void Set() { mSignalled = true; }
  // True once per Set (auto-reset).
  bool TryWait() { return mSignalled.exchange(false); }
  HANDLE Handle() { return this; }
  static TSoundEvent* FromHandle(HANDLE h) { return static_cast<TSoundEvent*>(h); }

 private:
  std::atomic<bool> mSignalled{false};
};
