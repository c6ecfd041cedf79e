/*
 * Turns each presented screen into 32-bit pixels held in memory, so that code without a real
 * window can inspect what was drawn. Present converts rows through TQoPixelLayout, and the getters
 * read that stored frame back. One mutex guards the frame, counters and window table per call, so
 * another Present can fall between two getter calls.
 */
#include "platform/ddraw/headless/headlesssink.h"

#include "platform/ddraw/pixelformat.h"

void TQoHeadlessSink::Present(const void* pixels, LONG pitch, const DDPIXELFORMAT& format,
                              DWORD width, DWORD height, const RECT& changed) {
  TQoPixelLayout layout(format);
  std::lock_guard<std::mutex> lock(mMutex);
  if (mWidth != width || mHeight != height) {
    mFrame.assign(size_t(width) * height, 0);
    mWidth = width;
    mHeight = height;
  }
  ++mFrames;
  mChanged = changed;
  // A format that is not plain RGB still counts as a frame; the stored pixels stay as they were,
  // or zero after a size change.
  if (!layout.IsValid()) return;
  const uint8_t* base = static_cast<const uint8_t*>(pixels);
  for (DWORD y = 0; y < height; ++y)
    layout.UnpackRow(base + size_t(y) * pitch, &mFrame[size_t(y) * width], int(width));
}

bool TQoHeadlessSink::GetClientRect(HWND window, RECT* out) {
  std::lock_guard<std::mutex> lock(mMutex);
  auto it = mWindows.find(window);
  if (it == mWindows.end()) return false;
  *out = it->second;
  return true;
}

void TQoHeadlessSink::SetWindowRect(HWND window, const RECT& rect) {
  std::lock_guard<std::mutex> lock(mMutex);
  mWindows[window] = rect;
}

void TQoHeadlessSink::Clear() {
  std::lock_guard<std::mutex> lock(mMutex);
  mFrame.clear();
  mWidth = mHeight = 0;
  mFrames = 0;
  mChanged = RECT{};
  mWindows.clear();
}

int TQoHeadlessSink::FrameCount() const {
  std::lock_guard<std::mutex> lock(mMutex);
  return mFrames;
}
DWORD TQoHeadlessSink::Width() const {
  std::lock_guard<std::mutex> lock(mMutex);
  return mWidth;
}
DWORD TQoHeadlessSink::Height() const {
  std::lock_guard<std::mutex> lock(mMutex);
  return mHeight;
}
RECT TQoHeadlessSink::LastChanged() const {
  std::lock_guard<std::mutex> lock(mMutex);
  return mChanged;
}
uint32_t TQoHeadlessSink::Pixel(int x, int y) const {
  std::lock_guard<std::mutex> lock(mMutex);
  // Negatives are ruled out before the casts to DWORD. After Clear both sizes are 0, so every
  // position reads 0.
  if (x < 0 || y < 0 || DWORD(x) >= mWidth || DWORD(y) >= mHeight) return 0;
  return mFrame[size_t(y) * mWidth + size_t(x)];
}

TQoHeadlessSink* QoHeadlessSink() {
  static TQoHeadlessSink sink;
  return &sink;
}
