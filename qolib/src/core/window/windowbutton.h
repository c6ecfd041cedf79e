// TWindowButton: what a modal window needs of a button: whether it is the dialog's
// default or cancel button, and pressing it. The button widget implements it.
#pragma once

#include "core/window/layeredwindow.h"

class TWindowButton : public TLayeredWindow {
 public:
  explicit TWindowButton(u32 layerCount) : TLayeredWindow(layerCount) {}

  static TWindow* ClassId() { return nullptr; }
  QO_WINDOW_CLASS(TWindowButton, TLayeredWindow)

  virtual bool IsDefaultButton() const = 0;
  virtual bool IsCancelButton() const = 0;
  // A hot key's press: false when the button left its pressed look because the press
  // took it away (its action closed the dialog or removed it).
  virtual bool Press() = 0;
  // Enter or Escape: true when the button took the key.
  virtual bool Activate() = 0;
};
