// What the platform needs of the display handler: the software cursor that the cursor
// thread draws, the display set-up, the vertical-sync switch and the out-of-video-memory
// report. The display subsystem installs a TDisplaySeam over its handler.
#pragma once

#include "core/base/qotypes.h"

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
};

void SetDisplaySeam(TDisplaySeam* seam);  // null: no display
TDisplaySeam& GetDisplaySeam();
