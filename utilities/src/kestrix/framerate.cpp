/*
 * Turns draw intervals into a rate text.
 */
#include "framerate.h"

#include <cstdio>

bool TFrameRate::Frame(u32 now) {
  mAccumulated += now - mLastFrameTime;
  mLastFrameTime = now;
  mFrames += 1;
  if (mFrames <= 100) return false;
  u32 average = mAccumulated / mFrames;
  // Draws under a millisecond apart can average 0, which would divide by zero; 1 caps the text at
  // 1000.
  if (average == 0) average = 1;
  char text[32];
  std::snprintf(text, sizeof text, "FPS: %d", int(1000.0 / average));
  mText = text;
  mFrames = 1;
  mAccumulated = 1;
  return true;
}
