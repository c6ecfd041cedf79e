/*
 * Turns a centre point into marker shapes of fixed size by adding constant offsets; nothing is
 * drawn or remembered here.
 */
#include "previewmarkers.h"

TOriginMarker OriginMarkerAt(int ox, int oy) {
  const f32 x = f32(ox), y = f32(oy);
  return TOriginMarker{{TVec2(x, y - 10), TVec2(x + 10, y + 10), TVec2(x - 10, y + 10)},
                       TRect(ox - 9, oy - 5, ox + 8, oy + 11)};
}

std::array<TRect, 2> SystemCrossAt(int x, int y) {
  return {TRect(x - 10, y - 1, x + 10, y + 1), TRect(x - 1, y - 10, x + 1, y + 10)};
}
