// The preview's frame-rate text: frames counted between draws, the text refreshed every
// 100 frames from the average milliseconds per frame.
#pragma once

#include <string>

#include "core/base/qotypes.h"

class TFrameRate {
 public:
  // now: the platform time of the construction, so the first draw's interval is short.
  explicit TFrameRate(u32 now) : mLastFrameTime(now) {}

  // One draw at platform time now; true when the text changed.
  bool Frame(u32 now);
  const std::string& GetText() const { return mText; }

 private:
  u32 mAccumulated = 1;    // milliseconds since the last refresh
  u32 mLastFrameTime;
  u32 mFrames = 99999;     // so that the first draw refreshes the text
  std::string mText = "FPS";
};
