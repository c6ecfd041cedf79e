// The window backend that presented frames go to. The primary surface calls it after
// every blit, flip or unlock that changes it.
#pragma once

#include "platform/ddraw/ddraw.h"

class TQoWindowBackend {
 public:
  virtual ~TQoWindowBackend() = default;
  // `pixels` (rows `pitch` bytes apart, `format`) is the whole screen; `changed` is the
  // part that changed.
  virtual void Present(const void* pixels, LONG pitch, const DDPIXELFORMAT& format, DWORD width,
                       DWORD height, const RECT& changed) = 0;
  // A window's client rectangle in screen coordinates; false when the window is unknown.
  virtual bool GetClientRect(HWND window, RECT* out) = 0;
};

// The backend in use; never null: the one set, else the system sink while the window
// stand-in shows frames on a real window, else the headless sink. Not owned.
TQoWindowBackend* QoWindowBackend();
void QoSetWindowBackend(TQoWindowBackend* backend);  // null: the headless sink
