// Where the main window goes when it leaves the maximised state: the window manager
// restores the size and place it knew before, which can be the toolkit's bare minimum in
// the screen's corner.
#pragma once

// A rectangle of the screen in pixels.
struct TFrameBox {
  int x = 0, y = 0, width = 0, height = 0;
};

// The main window's size when it is created, and the least it is restored to.
constexpr int kFrameWidth = 900;
constexpr int kFrameHeight = 700;

// The box a restored window of `width` x `height` takes: at least kFrameWidth x
// kFrameHeight, no larger than the work area, and centred in it.
TFrameBox RestoredFrameBox(const TFrameBox& window, const TFrameBox& workArea);
