// Engine time source and TClock.
#include "core/base/clock.h"

#include <atomic>

#include "platform/win32/timeapi.h"

namespace {

u32 DefaultTimeSource() { return timeGetTime(); }

std::atomic<TTimeSource> gTimeSource{&DefaultTimeSource};

}  // namespace

void SetTimeSource(TTimeSource source) { gTimeSource.store(source ? source : &DefaultTimeSource); }

TTimeSource GetTimeSource() { return gTimeSource.load(); }

u32 GetEngineTime() { return gTimeSource.load()(); }

TClock::~TClock() = default;

// Unsigned arithmetic keeps the elapsed time right when engine time wraps. The value goes on
// growing during a pause, which Start relies on.
u32 TClock::RunningTime() const { return mBase - mPausedTotal + (GetEngineTime() - mStartTime); }

u32 TClock::GetTime() const { return mPaused ? mPausedAt : RunningTime(); }

void TClock::SetTime(u32 t) {
  mStartTime = GetEngineTime();
  mBase = t;
  mPausedAt = t;
  mPausedTotal = 0;
}

void TClock::Start() {
  if (!mPaused) return;
  if (!mStarted) {
    mStarted = true;
    SetTime(0);
  } else {
    // Paused at 500 with the running time now 800, this adds 300, so the clock resumes at 500.
    mPausedTotal += RunningTime() - mPausedAt;
  }
  mPaused = false;
}

bool TClock::Pause() {
  if (mPaused) return true;
  // Read before mPaused is set; afterwards GetTime would return the old mPausedAt.
  mPausedAt = GetTime();
  mPaused = true;
  return false;
}

void TClock::Stop() {
  SetTime(0);
  mPaused = true;
}
