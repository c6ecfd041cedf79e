// The window backend: what mirrors the window table on a real system. The headless one
// (this base class) does nothing, so tests see only the table and the messages they
// inject; the SDL one (sdl/sdlwindows.h) shows top-level windows and turns the system's
// events into posted messages. Called without the window table's lock held.
#pragma once

#include <cstdint>
#include <string>

#include "platform/win32/wintypes.h"

class TQoWin32Backend {
 public:
  virtual ~TQoWin32Backend() = default;
  // A window was created or destroyed (any window; a backend picks what it shows).
  virtual void Created(HWND) {}
  virtual void Destroyed(HWND) {}
  // Its placement, visibility, style or title changed.
  virtual void Changed(HWND) {}
  // Turns waiting system events into posted messages; called by every peek, get and wait
  // on the thread that made the windows.
  virtual void Pump() {}
  // The mouse was moved by the program (SetCursorPos), in screen coordinates.
  virtual void CursorMoved(int, int) {}
  // The clipboard's text changed (UTF-8), and the system's clipboard text when the
  // backend has one (false: keep the process's own).
  virtual void ClipboardSet(const std::string&) {}
  virtual bool ClipboardGet(std::string*) { return false; }

  // Whether finished frames go to this backend (the display's presenting asks).
  virtual bool PresentsFrames() const { return false; }
  // The whole screen as 0x..RRGGBB pixels (rows `pitch` pixels apart); each shown window
  // takes its client area from it. May come from any thread.
  virtual void Present(const uint32_t*, int /*pitch*/, int /*width*/, int /*height*/) {}
};

// The backend in use; never null (headless by default). Not owned.
TQoWin32Backend* QoWin32Backend();
void QoSetWin32Backend(TQoWin32Backend* backend);  // null: headless
