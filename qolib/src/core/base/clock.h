// Engine time source and the pausable clock TClock.
#pragma once

#include "core/base/qotypes.h"

// Engine time in u32 milliseconds, wrapping modulo 2^32 (what TPlatform::GetTime gives).
// Until a source is installed it is the stand-in's timeGetTime(). The platform facade
// installs TPlatform::GetTime; tests install a fake so they never sleep.
typedef u32 (*TTimeSource)();
void SetTimeSource(TTimeSource source);  // null restores the default
TTimeSource GetTimeSource();
u32 GetEngineTime();

// A pausable clock on engine time. Paused from construction until its first Start, at
// which its time begins at 0.
class TClock {
 public:
  TClock() = default;
  virtual ~TClock();

  // Paused: mPausedAt; running: mBase - mPausedTotal + (engine now - mStartTime).
  u32 GetTime() const;
  // mStartTime = now, mBase = mPausedAt = t, mPausedTotal = 0.
  void SetTime(u32 t);
  // No effect when running; the first start sets time 0; later starts add the paused
  // span to mPausedTotal.
  void Start();
  // True when already paused; else freezes the time and returns false.
  bool Pause();
  // SetTime(0) and paused; the next Start continues from 0.
  void Stop();

  bool IsPaused() const { return mPaused; }
  bool IsStarted() const { return mStarted; }

 private:
  u32 RunningTime() const;

  bool mPaused = true;
  bool mStarted = false;
  u32 mStartTime = 0;
  u32 mBase = 0;
  u32 mPausedAt = 0;
  u32 mPausedTotal = 0;
};
