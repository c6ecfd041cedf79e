// TScreen: the root window at the bottom of the modal stack, sized to the display. Its
// only drawing is clearing the frame with its background colour: always while it is the
// top modal window, and with the fill switched on also beneath other modal windows.
#pragma once

#include "core/base/tcolor.h"
#include "core/window/modalwindow.h"

class TScreen : public TModalWindow {
 public:
  TScreen();
  ~TScreen() override = default;

  static TWindow* ClassId() { return nullptr; }
  QO_WINDOW_CLASS(TScreen, TModalWindow)

  void Draw() override;

  // Clear the frame even when another modal window is on top.
  void SetAlwaysClear(bool on);
  bool GetAlwaysClear() const { return mAlwaysClear; }
  void SetNoClear(bool on);
  bool GetNoClear() const { return mNoClear; }
  void SetBackgroundColor(const TColor& colour);
  const TColor& GetBackgroundColor() const { return mBackgroundColor; }
  // The fill the editor switches on: the colour under every modal window.
  void SetFill(bool on, const TColor& colour) {
    SetBackgroundColor(colour);
    SetAlwaysClear(on);
  }

 private:
  bool mAlwaysClear = false;
  bool mNoClear = false;
  TColor mBackgroundColor{0, 0, 0, 0};
};
