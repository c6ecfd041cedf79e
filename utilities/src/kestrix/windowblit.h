// The canvas's present: the one copy of each frame, from the engine's memory back buffer
// straight into the window's drawing target, of the part that needs repainting only.
#pragma once

#include <cairo.h>

class TBackBufferView;

// Copies the box (x, y, w, h) of the back buffer to the same place of the target,
// clipped to the back buffer. False when nothing could be copied.
bool BlitToWindow(cairo_t* target, const TBackBufferView& back, int x, int y, int w, int h);
