#include "framebox.h"

#include <algorithm>

TFrameBox RestoredFrameBox(const TFrameBox& window, const TFrameBox& workArea) {
  const bool inside = window.x >= workArea.x && window.y >= workArea.y &&
                      window.x + window.width <= workArea.x + workArea.width &&
                      window.y + window.height <= workArea.y + workArea.height;
  if (window.width >= kFrameWidth && window.height >= kFrameHeight && inside) return window;
  TFrameBox box;
  box.width = std::min(std::max(window.width, kFrameWidth), workArea.width);
  box.height = std::min(std::max(window.height, kFrameHeight), workArea.height);
  box.x = workArea.x + (workArea.width - box.width) / 2;
  box.y = workArea.y + (workArea.height - box.height) / 2;
  return box;
}
