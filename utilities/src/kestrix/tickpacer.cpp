#include "tickpacer.h"

#include <algorithm>

bool TTickPacer::Painted() {
  if (mState != kAwaitingPaint && mState != kPaintWaitSetUp) return false;
  mState = kAwaitingIdle;
  return true;
}

bool TTickPacer::NextTickDelay(TSteadyClock::time_point now, std::chrono::milliseconds* delay) {
  if (mState == kTicking || mState == kSetUp || mState == kPaintWaitSetUp) return false;
  if (mState == kAwaitingPaint) {
    *delay = kPaintWait;
    mState = kPaintWaitSetUp;
    return true;
  }
  const auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(now - mTickBegan);
  // A timer of 0 ms would run before the toolkit's paint and idle turns it has just had.
  *delay = std::clamp(kPeriod - spent, std::chrono::milliseconds(1), kPeriod);
  mState = kSetUp;
  return true;
}
