// TWindow::Layout: position and size from the style, with the relative-coordinate rules
// that the script's SetPosition shares. Positions above 106666 count from the parent's
// far edge (160000 = the edge), 40000 to 106666 from its centre (80000 = the centre),
// negative ones back from the far edge; sizes above 80000 stretch to 160000 - s before the
// far edge, negative sizes extend left of (or above) the position.
#include "core/window/window.h"
#include "core/window/windowlayout.h"
#include "core/window/windowstyle.h"

namespace {

bool IsCentred(i32 p) { return p > 40000 && p <= 106666; }

}  // namespace

i32 ResolveCoordinate(i32 p, i32 s, i32 extent, bool alignGiven) {
  if (p > 106666) return p - 160000 + extent;
  if (p > 40000) return extent / 2 - s / 2 + (p - 80000);
  if (p < 0 && !alignGiven) return p + extent;
  return p;
}

void ResolveAxis(i32& p, i32& s, i32 extent, bool hasParent, bool centre, bool farAlign, bool alignGiven) {
  if (!IsCentred(p)) {
    if (centre) {
      if (s == 0) return;
      p -= s / 2;
    } else if (farAlign) {
      if (s == 0) return;
      p -= s;
    }
  }
  if (!hasParent) return;
  if (s > 80000) {
    if (p <= 40000) {
      p = ResolveCoordinate(p, s, extent, alignGiven);
      s = s + extent - p - 160000;
    } else {
      // A stretched size with a centred position: symmetric about the offset.
      const i32 d = p > 106666 ? p - 160000 + extent : p - 80000;
      if (d >= 0) {
        s = s + extent - 2 * d - 160000;
        p = 2 * d;
      } else {
        s = s + extent + 2 * d - 160000;
        p = 0;
      }
    }
    return;
  }
  if (s < 0) {
    s = -s;
    if (s <= 80000) {
      p = ResolveCoordinate(p, s, extent, alignGiven);
      p -= s;
    } else if (p <= 40000) {
      const i32 resolved = ResolveCoordinate(p, s, extent, alignGiven);
      s = resolved;
      p = 160000 - resolved;
    }
    return;
  }
  p = ResolveCoordinate(p, s, extent, alignGiven);
}

void TWindow::Layout(TWindowStyle& style) {
  i32 x = GetStyleInt(style, "x", 0);
  i32 y = GetStyleInt(style, "y", 0);
  i32 w = GetStyleInt(style, "w", GetWidth());
  i32 h = GetStyleInt(style, "h", GetHeight());
  auto relative = [](i32 p, i32 s) { return s < 0 || p < 0 || s > 80000 || p > 40000; };
  if (mParent) {
    if (relative(x, w) && mParent->GetWidth() == 0) return;
    if (relative(y, h) && mParent->GetHeight() == 0) return;
  }
  if ((x > 40000 || x < 0) && w == 0) return;
  if ((y > 40000 || y < 0) && h == 0) return;
  const i32 align = GetStyleInt(style, "align", -1);
  const bool alignGiven = align != -1;
  const i32 bits = alignGiven ? align : 0;
  const i32 parentW = mParent ? mParent->GetWidth() : 0, parentH = mParent ? mParent->GetHeight() : 0;
  ResolveAxis(x, w, parentW, mParent != nullptr, bits & 1, bits & 2, alignGiven);
  ResolveAxis(y, h, parentH, mParent != nullptr, bits & 4, bits & 8, alignGiven);
  SetPosition(mRect.left != 0 ? mRect.left : x, mRect.top != 0 ? mRect.top : y);
  SetSize(GetWidth() != 0 ? GetWidth() : w, GetHeight() != 0 ? GetHeight() : h);
}
