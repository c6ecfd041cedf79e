// Where the preview draws its markers, relative to the origin in window coordinates: a
// white triangle with a black "R" for the origin, a cross for each system.
#pragma once

#include <array>

#include "core/base/tvec.h"
#include "core/base/trect.h"

struct TOriginMarker {
  std::array<TVec2, 3> triangle;  // apex up, base below the origin
  TRect label;                    // the box the "R" is laid out in
};

// ox, oy: the origin truncated to integers.
TOriginMarker OriginMarkerAt(int ox, int oy);
// The horizontal and the vertical bar of a system's cross centred on (x, y).
std::array<TRect, 2> SystemCrossAt(int x, int y);
