/*
 * Answers screen queries about the desktop's size and colours from the shared display profile.
 */
#include "platform/ddraw/desktop.h"

#include "platform/ddraw/ddinternal.h"

int QoDesktopCaps(int index) {
  std::lock_guard<std::recursive_mutex> lock(QoDDraw().mutex);
  // A reference, not a copy: the lock must cover the reads below.
  const TQoDisplayProfile& p = QoDDraw().profile;
  switch (index) {
    case HORZRES: return int(p.desktopWidth);
    case VERTRES: return int(p.desktopHeight);
    case BITSPIXEL: return int(p.desktopBits);
    case NUMCOLORS: return p.desktopColors;
  }
  return 0;
}
