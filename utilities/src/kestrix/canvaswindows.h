// Work on the engine's windows that the canvas offers for editing a window tree: the
// window under a point of the game screen, the containment test, moving a window under
// another parent, names made up for new windows, a window's outline and the grab mark.
#pragma once

#include <string>

#include "core/base/tcolor.h"
#include "core/base/trect.h"

class TWindow;
class TWindowManager;

// The deepest visible window of the top modal window under a point of the game screen;
// null without a modal window or when the point lies outside it.
TWindow* WindowUnderPoint(TWindowManager& manager, int x, int y);
// True when `inner` is `outer` or lies anywhere in its tree.
bool WindowContains(const TWindow* outer, const TWindow* inner);
// Moves the window from its parent to `parent`, in front of its new siblings. A move that
// would put a window inside itself (or a null) is refused with false: the tree would
// become a loop.
bool MoveWindowUnder(TWindow* window, TWindow* parent);

// Names for new windows: "x%0x4d" with a running counter, as the counter's hexadecimal
// digits between "x" and "4d" (x14d, x24d, ..., xa4d).
class TWindowNamer {
 public:
  std::string Next();

 private:
  unsigned mCounter = 0;
};

// A one-pixel outline of the window's screen rectangle clipped to the game screen (so a
// window partly off the screen still shows a closed outline), drawn into the frame the
// renderer is inside; nothing when the window lies wholly off the screen or no frame is
// being drawn.
void DrawWindowOutline(const TWindow& window, int gameWidth, int gameHeight, const TColor& colour);

// Where a window was grabbed: the point, the small square drawn on it and the larger
// square a pointer press must fall in to take it again.
class TGrabMark {
 public:
  static constexpr int kHandleRadius = 2;  // a 5 x 5 square
  static constexpr int kHitRadius = 4;     // a 9 x 9 square

  void Set(const TPoint& point);
  const TPoint& GetPoint() const { return mPoint; }
  const TRect& GetHandle() const { return mHandle; }
  const TRect& GetHitArea() const { return mHitArea; }

 private:
  TPoint mPoint;
  TRect mHandle, mHitArea;
};
