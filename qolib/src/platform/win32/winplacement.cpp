// Window placement and state: rectangles, frames, moving and sizing, showing and
// minimising, parents.
#include <algorithm>
#include <cstring>
#include <strings.h>

#include "platform/win32/handleapi.h"
#include "platform/win32/winbackend.h"
#include "platform/win32/winuserstate.h"

namespace {


// Minimised windows park far off screen, where the engine looks for them.
constexpr LONG kIconicPos = -32000;

void Offset(RECT& r, LONG dx, LONG dy) {
  r.left += dx;
  r.right += dx;
  r.top += dy;
  r.bottom += dy;
}

// Moves the window's descendants with it. Lock held.
void MoveChildren(TWinUserState& s, HWND window, LONG dx, LONG dy) {
  // A change of size alone gives a zero shift, which ends here without a walk through the window
  // table.
  if (!dx && !dy) return;
  for (auto& [hwnd, w] : s.windows)
    if (w.parent == window && (DWORD(w.style) & WS_CHILD)) {
      // Child rectangles are kept in screen coordinates, so they must follow their parent
      // explicitly. The recursion passes the same shift on to grandchildren; windows without
      // WS_CHILD stay where they are.
      Offset(w.rect, dx, dy);
      MoveChildren(s, hwnd, dx, dy);
    }
}

// Applies a window position; false for an unknown window. Lock held.
bool ApplyPos(TWinUserState& s, const WINDOWPOS& pos) {
  TQoWindow* w = QoFindWindow(s, pos.hwnd);
  if (!w) return false;
  // Kept from before the move, so that the shift for the children can be worked out afterwards.
  const RECT old = w->rect;
  if (!(pos.flags & SWP_NOMOVE)) {
    POINT origin{0, 0};
    TQoWindow* p = w->parent ? QoFindWindow(s, w->parent) : nullptr;
    if (p && (DWORD(w->style) & WS_CHILD)) origin = QoClientOrigin(s, *p);
    // Shifts by target minus current position, which keeps the size. With a parent client origin
    // of 100, pos.x of 30 and a current left of 110, the shift is 20 and left becomes 130.
    Offset(w->rect, origin.x + pos.x - w->rect.left, origin.y + pos.y - w->rect.top);
  }
  if (!(pos.flags & SWP_NOSIZE)) {
    // Must follow the move, since the new right and bottom edges are measured from the moved
    // corner. Negative sizes count as zero.
    w->rect.right = w->rect.left + std::max(0, pos.cx);
    w->rect.bottom = w->rect.top + std::max(0, pos.cy);
  }
  if (pos.flags & SWP_SHOWWINDOW) w->visible = true;
  // Tested after the show flag, so hiding wins when both are set.
  if (pos.flags & SWP_HIDEWINDOW) w->visible = false;
  MoveChildren(s, pos.hwnd, w->rect.left - old.left, w->rect.top - old.top);
  if (!(pos.flags & SWP_NOZORDER)) {
    HWND after = pos.hwndInsertAfter;
    if (after == HWND_TOPMOST) w->exStyle |= LONG(WS_EX_TOPMOST);
    if (after == HWND_NOTOPMOST) w->exStyle &= ~LONG(WS_EX_TOPMOST);
    auto& z = s.zorder;
    // Taken out first, so that the window appears in the order only once after it is inserted
    // again.
    z.erase(std::remove(z.begin(), z.end(), pos.hwnd), z.end());
    // The list runs from top to bottom: the last entry is the bottom window, and a window placed
    // after another goes right behind it. An unknown neighbour is treated like HWND_TOP.
    if (after == HWND_BOTTOM) {
      z.push_back(pos.hwnd);
    } else if (after == HWND_TOP || after == HWND_TOPMOST || after == HWND_NOTOPMOST || !QoFindWindow(s, after)) {
      QoZInsertLocked(s, pos.hwnd);
    } else {
      z.insert(std::find(z.begin(), z.end(), after) + 1, pos.hwnd);
    }
  }
  // Any call that may set the size asks for a repaint, even when the size stays the same.
  // SWP_NOREDRAW prevents it.
  if (!(pos.flags & SWP_NOREDRAW) && !(pos.flags & SWP_NOSIZE)) w->dirty = true;
  return true;
}

// The window's position as SetWindowPos takes it (relative to a child's parent).
WINDOWPOS CurrentPos(TWinUserState& s, HWND window, const TQoWindow& w) {
  // Subtracts the same parent origin that ApplyPos adds, so feeding the result back leaves the
  // window in place. The flags start at zero and callers set their own.
  POINT origin{0, 0};
  TQoWindow* p = w.parent ? QoFindWindow(s, w.parent) : nullptr;
  if (p && (DWORD(w.style) & WS_CHILD)) origin = QoClientOrigin(s, *p);
  return WINDOWPOS{window, nullptr, w.rect.left - origin.x, w.rect.top - origin.y, w.rect.right - w.rect.left,
                   w.rect.bottom - w.rect.top, 0};
}

// Sends WM_WINDOWPOSCHANGING, applies, sends WM_WINDOWPOSCHANGED.
BOOL PositionWindow(WINDOWPOS pos) {
  TWinUserState& s = State();
  // The handler gets a pointer to this local copy, so its edits to position, size or flags are
  // what ApplyPos then applies. The lock is not held during either message, because handlers may
  // call back into functions that take it.
  SendMessageA(pos.hwnd, WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LPARAM>(&pos));
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    // The window is looked up again here, since the first message may have led to its destruction.
    if (!ApplyPos(s, pos)) return FALSE;
  }
  QoWin32Backend()->Changed(pos.hwnd);
  SendMessageA(pos.hwnd, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&pos));
  return TRUE;
}

}  // namespace

// Returns the border thickness on each side, not a rectangle on screen. The caller holds the lock.
RECT QoFrameLocked(const TWinUserState& s, DWORD style, DWORD exStyle) {
  const TQoDesktopProfile& p = s.profile;
  RECT f{0, 0, 0, 0};
  LONG x = 0, y = 0;
  // A sizing frame replaces the thin border, while a client edge is added to either. With a frame
  // width of 4 and an edge width of 2, a sizable window with a client edge has 6 at each side.
  if (style & WS_THICKFRAME) {
    x = p.frameWidth;
    y = p.frameHeight;
  } else if (style & (WS_BORDER | WS_DLGFRAME)) {
    x = p.edgeWidth;
    y = p.edgeHeight;
  }
  if (exStyle & WS_EX_CLIENTEDGE) {
    x += p.edgeWidth;
    y += p.edgeHeight;
  }
  f = RECT{x, y, x, y};
  // WS_CAPTION consists of the WS_BORDER and WS_DLGFRAME bits, so both must be set. One alone
  // gives a border without a caption.
  if ((style & WS_CAPTION) == WS_CAPTION) f.top += p.captionHeight;
  return f;
}

RECT QoClientRectLocked(const TWinUserState& s, const TQoWindow& w) {
  const RECT f = QoFrameLocked(s, DWORD(w.style), DWORD(w.exStyle));
  RECT c{w.rect.left + f.left, w.rect.top + f.top, w.rect.right - f.right, w.rect.bottom - f.bottom};
  // A frame larger than the window leaves an empty client area, not an inverted one: a window from
  // 0 to 5 with borders of 4 has left 4 and right 1, and right is raised to 4.
  c.right = std::max(c.left, c.right);
  c.bottom = std::max(c.top, c.bottom);
  return c;
}

POINT QoClientOrigin(const TWinUserState& s, const TQoWindow& w) {
  const RECT c = QoClientRectLocked(s, w);
  return POINT{c.left, c.top};
}

BOOL GetWindowRect(HWND window, RECT* out) {
  TWinUserState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  TQoWindow* w = QoFindWindow(s, window);
  if (!w || !out) return FALSE;
  *out = w->rect;
  return TRUE;
}

BOOL GetClientRect(HWND window, RECT* out) {
  TWinUserState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  TQoWindow* w = QoFindWindow(s, window);
  if (!w || !out) return FALSE;
  // The client area is computed in screen coordinates, then returned with its corner at 0,0, so
  // right and bottom are its width and height.
  const RECT c = QoClientRectLocked(s, *w);
  *out = RECT{0, 0, c.right - c.left, c.bottom - c.top};
  return TRUE;
}

BOOL ClientToScreen(HWND window, POINT* point) {
  TWinUserState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  TQoWindow* w = QoFindWindow(s, window);
  if (!w || !point) return FALSE;
  const POINT o = QoClientOrigin(s, *w);
  point->x += o.x;
  point->y += o.y;
  return TRUE;
}

BOOL ScreenToClient(HWND window, POINT* point) {
  TWinUserState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  TQoWindow* w = QoFindWindow(s, window);
  if (!w || !point) return FALSE;
  // Subtracts the origin that ClientToScreen adds, so the two calls cancel out while the window
  // stays put.
  const POINT o = QoClientOrigin(s, *w);
  point->x -= o.x;
  point->y -= o.y;
  return TRUE;
}

BOOL AdjustWindowRectEx(RECT* rect, DWORD style, BOOL, DWORD exStyle) {
  if (!rect) return FALSE;
  TWinUserState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  // The reverse of QoClientRectLocked: it grows a client rectangle to the window around it. With
  // borders of 4 and a caption of 20, {0, 0, 100, 50} becomes {-4, -24, 104, 54}. The menu
  // argument has no effect.
  const RECT f = QoFrameLocked(s, style, exStyle);
  rect->left -= f.left;
  rect->top -= f.top;
  rect->right += f.right;
  rect->bottom += f.bottom;
  return TRUE;
}

BOOL SetWindowPos(HWND window, HWND after, int x, int y, int width, int height, UINT flags) {
  TWinUserState& s = State();
  WINDOWPOS pos{};
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    TQoWindow* w = QoFindWindow(s, window);
    if (!w) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return FALSE;
    }
    if (w->foreign) {
      SetLastError(ERROR_ACCESS_DENIED);
      return FALSE;
    }
    // Starts from the current position, so that the parts barred by SWP_NOMOVE or SWP_NOSIZE still
    // carry the real values in the messages.
    pos = CurrentPos(s, window, *w);
    pos.hwndInsertAfter = after;
    pos.flags = flags;
    if (!(flags & SWP_NOMOVE)) {
      pos.x = x;
      pos.y = y;
    }
    if (!(flags & SWP_NOSIZE)) {
      pos.cx = width;
      pos.cy = height;
    }
  }
  // Called after the block above has released the lock, because PositionWindow takes it again.
  return PositionWindow(pos);
}

BOOL MoveWindow(HWND window, int x, int y, int width, int height, BOOL repaint) {
  return SetWindowPos(window, nullptr, x, y, width, height,
                      SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0u : SWP_NOREDRAW));
}

// Returns whether the window was visible before, not whether the call succeeded. Decisions are
// made under a first lock, WM_SHOWWINDOW is sent without it, and the changes are made under a
// second.
BOOL ShowWindow(HWND window, int command) {
  TWinUserState& s = State();
  bool wasVisible = false, show = false, changeVisible = false, minimize = false, restore = false;
  WINDOWPOS pos{};
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    TQoWindow* w = QoFindWindow(s, window);
    if (!w || w->foreign) return FALSE;
    wasVisible = w->visible;
    show = command != SW_HIDE;
    changeVisible = show != wasVisible;
    // An already minimised window is left out; minimising it again would overwrite restoreRect
    // with the parked position.
    minimize = (command == SW_MINIMIZE || command == SW_SHOWMINIMIZED || command == SW_SHOWMINNOACTIVE) && !w->iconic;
    restore = (command == SW_RESTORE || command == SW_SHOWNORMAL || command == SW_SHOWDEFAULT ||
               command == SW_SHOWMAXIMIZED) && w->iconic;
    pos = CurrentPos(s, window, *w);
    // A plain show or hide reports no move and no resize. Minimising and restoring replace these
    // flags below.
    pos.flags = SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOMOVE | SWP_NOSIZE;
  }
  // With nothing to change, no message is sent and the active window stays as it is.
  if (!changeVisible && !minimize && !restore) return wasVisible ? TRUE : FALSE;
  if (changeVisible) SendMessageA(window, WM_SHOWWINDOW, show ? TRUE : FALSE, 0);
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    // Looked up again, because the WM_SHOWWINDOW handler ran without the lock and may have
    // destroyed the window.
    TQoWindow* w = QoFindWindow(s, window);
    if (!w) return wasVisible ? TRUE : FALSE;
    w->visible = show;
    if (show) w->dirty = true;
    if (minimize) {
      // Must be saved before the rectangle is replaced by the parked one, as restoring reads it
      // back.
      w->restoreRect = w->rect;
      w->iconic = true;
      w->rect = RECT{kIconicPos, kIconicPos, kIconicPos + 160, kIconicPos + 28};
    } else if (restore) {
      w->iconic = false;
      w->rect = w->restoreRect;
    }
    if (minimize || restore) {
      // Taken again after the rectangle changed, so WM_WINDOWPOSCHANGED reports the new place. The
      // new flags leave out SWP_NOMOVE and SWP_NOSIZE.
      pos = CurrentPos(s, window, *w);
      pos.flags = SWP_NOZORDER | SWP_NOACTIVATE | kQoSwpStateChanged;
    }
    pos.flags |= show ? SWP_SHOWWINDOW : SWP_HIDEWINDOW;
    // The commands that show without activating, and child windows, leave the active window
    // unchanged.
    if (show && command != SW_SHOWNA && command != SW_SHOWNOACTIVATE && command != SW_SHOWMINNOACTIVE &&
        !(DWORD(w->style) & WS_CHILD))
      s.active = window;
  }
  QoWin32Backend()->Changed(window);
  SendMessageA(window, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&pos));
  return wasVisible ? TRUE : FALSE;
}

BOOL IsWindowVisible(HWND window) {
  TWinUserState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  // Climbs from a child through its parents: one hidden window on the way hides it, and the first
  // window without WS_CHILD settles the answer.
  for (TQoWindow* w = QoFindWindow(s, window); w; w = w->parent ? QoFindWindow(s, w->parent) : nullptr) {
    if (!w->visible) return FALSE;
    if (!(DWORD(w->style) & WS_CHILD)) return TRUE;
  }
  // Reached by an unknown window, or by a child whose chain ends without a known parent. The
  // latter counts as visible, since each window passed was visible.
  return window && QoFindWindow(s, window) ? TRUE : FALSE;
}

BOOL IsIconic(HWND window) {
  TWinUserState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  TQoWindow* w = QoFindWindow(s, window);
  return w && w->iconic ? TRUE : FALSE;
}

// Null is returned both on failure and when there was no parent before; only failure sets the last
// error. A null parent detaches the window. Its rectangle and style stay unchanged.
HWND SetParent(HWND window, HWND parent) {
  TWinUserState& s = State();
  HWND old = nullptr;
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    TQoWindow* w = QoFindWindow(s, window);
    if (!w || w->foreign || (parent && !QoFindWindow(s, parent)) || parent == window) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return nullptr;
    }
    old = w->parent;
    w->parent = parent;
    s.zorder.erase(std::remove(s.zorder.begin(), s.zorder.end(), window), s.zorder.end());
    QoZInsertLocked(s, window);
  }
  QoWin32Backend()->Changed(window);
  return old;
}

HWND GetParent(HWND window) {
  TWinUserState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  TQoWindow* w = QoFindWindow(s, window);
  return w ? w->parent : nullptr;
}

HWND QoRootLocked(TWinUserState& s, HWND window) {
  TQoWindow* w = QoFindWindow(s, window);
  // Stops at the first window without WS_CHILD, or at a child whose parent is unknown. Only an
  // unknown starting window gives null.
  while (w && (DWORD(w->style) & WS_CHILD) && w->parent && QoFindWindow(s, w->parent)) {
    window = w->parent;
    w = QoFindWindow(s, window);
  }
  return w ? window : nullptr;
}

HWND GetAncestor(HWND window, UINT flags) {
  TWinUserState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  TQoWindow* w = QoFindWindow(s, window);
  if (!w) return nullptr;
  switch (flags) {
    // An owner is not a parent here: a window without WS_CHILD gives null, although GetParent
    // would return its owner.
    case GA_PARENT: return (DWORD(w->style) & WS_CHILD) ? w->parent : nullptr;
    case GA_ROOT: return QoRootLocked(s, window);
    case GA_ROOTOWNER: {
      // Follows owners as well as parents, whatever the style. The step limit ends the walk even
      // if the links form a ring.
      for (int guard = 0; w && w->parent && QoFindWindow(s, w->parent) && guard < 1000; ++guard) {
        window = w->parent;
        w = QoFindWindow(s, window);
      }
      return window;
    }
    default: return nullptr;
  }
}

HWND FindWindowA(LPCSTR className, LPCSTR title) {
  TWinUserState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  // Searches from the top, so the uppermost match wins. Every handle in the order must also be in
  // the window table, because at() throws otherwise.
  for (HWND h : s.zorder) {
    const TQoWindow& w = s.windows.at(h);
    if ((DWORD(w.style) & WS_CHILD) || w.foreign) continue;
    // Class names match without regard to case, titles exactly. A null argument matches
    // everything.
    if (className && strcasecmp(className, w.className.c_str()) != 0) continue;
    if (title && w.title != title) continue;
    return h;
  }
  return nullptr;
}

// --- test configuration ---

bool QoIsWindowVisible(HWND window) {
  TWinUserState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  TQoWindow* w = QoFindWindow(s, window);
  // Reads only the window's own flag, so a visible child of a hidden parent gives true, unlike
  // IsWindowVisible.
  return w && w->visible;
}
