// The window backend for a real window: finished frames go on, as 32-bit pixels, to the
// window stand-in's system backend (platform/win32/winbackend.h), and window rectangles
// come from the window table. In use whenever that backend shows frames (the SDL one).
#pragma once

#include <mutex>
#include <vector>

#include "platform/ddraw/backend.h"

class TQoSystemSink : public TQoWindowBackend {
 public:
  void Present(const void* pixels, LONG pitch, const DDPIXELFORMAT& format, DWORD width, DWORD height,
               const RECT& changed) override;
  bool GetClientRect(HWND window, RECT* out) override;

 private:
  std::mutex mMutex;
  std::vector<uint32_t> mConverted;  // the screen, for formats other than 32-bit RGB
};

TQoSystemSink* QoSystemSink();
