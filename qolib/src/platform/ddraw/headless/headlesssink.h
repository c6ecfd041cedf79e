// Headless window backend: keeps the last presented screen as 0xAARRGGBB pixels, and
// answers window rectangles from a table that tests fill.
#pragma once

#include <map>
#include <mutex>
#include <vector>

#include "platform/ddraw/backend.h"

class TQoHeadlessSink : public TQoWindowBackend {
 public:
  void Present(const void* pixels, LONG pitch, const DDPIXELFORMAT& format, DWORD width,
               DWORD height, const RECT& changed) override;
  bool GetClientRect(HWND window, RECT* out) override;

  void SetWindowRect(HWND window, const RECT& rect);
  void Clear();  // forgets frames and windows

  int FrameCount() const;
  DWORD Width() const;
  DWORD Height() const;
  RECT LastChanged() const;
  // The pixel of the last presented screen; 0 outside it.
  uint32_t Pixel(int x, int y) const;

 private:
  mutable std::mutex mMutex;
  std::vector<uint32_t> mFrame;
  DWORD mWidth = 0;
  DWORD mHeight = 0;
  RECT mChanged{};
  int mFrames = 0;
  std::map<HWND, RECT> mWindows;
};

TQoHeadlessSink* QoHeadlessSink();
