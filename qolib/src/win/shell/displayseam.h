// What the platform needs of the display handler: the software cursor that the cursor
// thread draws, the display set-up, the vertical-sync switch and the out-of-video-memory
// report, and the window layer's calls (full screen, restore, the cursor's image, place
// and bounds). The display subsystem installs a TDisplaySeam over its handler; without it
// there is no display and every answer is "none".
#pragma once

#include <memory>

#include "core/base/qotypes.h"
#include "core/base/trect.h"

class TTexture;

class TDisplaySeam {
 public:
  virtual ~TDisplaySeam() = default;

  // The three cursor calls come from the cursor thread while the GUI thread runs.
  virtual bool HasDisplayHandler() { return false; }
  virtual bool IsDisplayReady() { return false; }
  // Draws the software cursor at the current mouse position; the x drawn, -1 for none.
  virtual i32 DrawMouse() { return -1; }

  virtual void SetDisplay(i32 w, i32 h, bool fullScreen, bool hasExternalParent) {
    (void)w;
    (void)h;
    (void)fullScreen;
    (void)hasExternalParent;
  }
  virtual void SetVSync(bool on) { (void)on; }
  virtual void OnOutOfVideoMemory() {}

  // --- the window layer (GUI thread) ---
  // The display's size and mode; false (nothing written) without a display.
  virtual bool GetDisplaySize(i32* w, i32* h, bool* fullScreen) {
    (void)w, (void)h, (void)fullScreen;
    return false;
  }
  bool IsFullScreen() {
    i32 w = 0, h = 0;
    bool full = false;
    return GetDisplaySize(&w, &h, &full) && full;
  }
  // Switches between full screen and a window; false when refused or without a display.
  virtual bool SetFullScreen(bool fullScreen) {
    (void)fullScreen;
    return false;
  }
  // The device is usable; false without a display.
  virtual bool IsDeviceValid() { return false; }
  // Brings a lost display back (or marks it broken for a later pass).
  virtual void Restore() {}
  // Forgets the frames counted since the last reset.
  virtual void ResetWorkingCount() {}
  // Re-reads the desktop's size and colours.
  virtual void UpdateDesktopMode() {}
  // Sets the system cursor for the client area; true when the display handled it.
  virtual bool RefreshCursor() { return false; }
  virtual void UpdateMouseBounds() {}
  // Draws the software cursor at (x, y) (client pixels); the position drawn, x -1 for none.
  virtual TPoint DrawMouseAt(i32 x, i32 y) {
    (void)x, (void)y;
    return TPoint(-1, -1);
  }
  virtual void EraseMouse() {}
  // The last cursor position the display knows, in client pixels.
  virtual TPoint GetMousePosition() { return TPoint(); }
  // The window's client origin in screen coordinates.
  virtual TPoint GetWindowOrigin() { return TPoint(); }
  virtual void ShowMouse(bool show) { (void)show; }
  virtual void SetMouseImage(const std::shared_ptr<TTexture>& image, i32 hotX, i32 hotY) {
    (void)image, (void)hotX, (void)hotY;
  }
  // The last present has finished; false without a display.
  virtual bool IsFlipDone() { return false; }
  virtual void CalibrateTexelOffset() {}
};

void SetDisplaySeam(TDisplaySeam* seam);  // null: no display
TDisplaySeam& GetDisplaySeam();
