/*
 * Sizes and centres a restored window; its old position is not used. The work area's limit comes
 * last and beats the minimum.
 */
#include "framebox.h"

#include <algorithm>

TFrameBox RestoredFrameBox(const TFrameBox& window, const TFrameBox& workArea) {
  TFrameBox box;
  box.width = std::min(std::max(window.width, kFrameWidth), workArea.width);
  box.height = std::min(std::max(window.height, kFrameHeight), workArea.height);
  box.x = workArea.x + (workArea.width - box.width) / 2;
  box.y = workArea.y + (workArea.height - box.height) / 2;
  return box;
}
