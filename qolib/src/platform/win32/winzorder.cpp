// Z-order, foreground, activation and keyboard focus.
#include <algorithm>

#include "platform/win32/winbackend.h"
#include "platform/win32/winpost.h"
#include "platform/win32/winuserstate.h"

namespace {


// Windows share a z-order with their siblings: children of one parent, or all
// top-level windows.
HWND GroupOf(const TQoWindow& w) { return (DWORD(w.style) & WS_CHILD) ? w.parent : nullptr; }

// Always false for a child window, even with WS_EX_TOPMOST in its style: the topmost band exists
// only among top-level windows.
bool IsTopmost(const TQoWindow& w) { return !(DWORD(w.style) & WS_CHILD) && (DWORD(w.exStyle) & WS_EX_TOPMOST); }

// WM_ACTIVATEAPP to the process's top-level windows: sent to the calling thread's, queued
// for the others. Lock not held.
void NotifyActivateApp(bool active) {
  TWinUserState& s = State();
  std::vector<HWND> own;
  {
    // Own handles are only gathered here and get their message after the block. SendMessageA can
    // run a window procedure that calls back into functions such as GetFocus, and these lock the
    // same non-recursive mutex.
    std::lock_guard<std::mutex> lock(s.mutex);
    const DWORD me = GetCurrentThreadId();
    for (const auto& [hwnd, w] : s.windows) {
      if (w.foreign || (DWORD(w.style) & WS_CHILD)) continue;
      if (w.thread == me)
        own.push_back(hwnd);
      else
        QoSendLaterLocked(s, hwnd, WM_ACTIVATEAPP, active ? TRUE : FALSE, 0);
    }
  }
  for (HWND h : own) SendMessageA(h, WM_ACTIVATEAPP, active ? TRUE : FALSE, 0);
}

// False for a handle that is not in the window table as well as for a foreign window. Needs the
// lock held.
bool IsOurs(TWinUserState& s, HWND window) {
  TQoWindow* w = QoFindWindow(s, window);
  return w && !w->foreign;
}

}  // namespace

// The caller holds s.mutex. The front of s.zorder is the top, and one list holds every group mixed
// together. With siblings T (topmost), A, B, raising B first removes it, then finds A as the first
// sibling that is not topmost, giving T, B, A. A topmost window goes before its first sibling of
// either kind; with no match the window goes to the end.
void QoZInsertLocked(TWinUserState& s, HWND window) {
  auto& z = s.zorder;
  // Removed first so that a handle is listed once at most. A window already gone from the table is
  // dropped here and not put back.
  z.erase(std::remove(z.begin(), z.end(), window), z.end());
  const TQoWindow* w = QoFindWindow(s, window);
  if (!w) return;
  const HWND group = GroupOf(*w);
  const bool topmost = IsTopmost(*w);
  auto at = std::find_if(z.begin(), z.end(), [&](HWND h) {
    // at() throws for an unknown handle, so each handle left in s.zorder must still have its entry
    // in s.windows.
    const TQoWindow& other = s.windows.at(h);
    return GroupOf(other) == group && (topmost || !IsTopmost(other));
  });
  z.insert(at, window);
}

HWND GetWindow(HWND window, UINT command) {
  TWinUserState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  TQoWindow* w = QoFindWindow(s, window);
  if (!w) return nullptr;
  const auto& z = s.zorder;
  // Neighbours in s.zorder may belong to other groups, so each walk below skips entries until this
  // test holds.
  auto sibling = [&](HWND h) { return GroupOf(s.windows.at(h)) == GroupOf(*w); };
  switch (command) {
    case GW_HWNDFIRST: {
      auto it = std::find_if(z.begin(), z.end(), sibling);
      return it == z.end() ? nullptr : *it;
    }
    case GW_HWNDLAST: {
      auto it = std::find_if(z.rbegin(), z.rend(), sibling);
      return it == z.rend() ? nullptr : *it;
    }
    case GW_HWNDNEXT: {
      auto self = std::find(z.begin(), z.end(), window);
      // The end check comes before self + 1, which must not step past the end. A window that is
      // missing from the z-order has no next sibling.
      auto it = self == z.end() ? z.end() : std::find_if(self + 1, z.end(), sibling);
      return it == z.end() ? nullptr : *it;
    }
    case GW_HWNDPREV: {
      // With reverse iterators, self + 1 is the entry just above the window, so the search runs
      // towards the top.
      auto self = std::find(z.rbegin(), z.rend(), window);
      auto it = self == z.rend() ? z.rend() : std::find_if(self + 1, z.rend(), sibling);
      return it == z.rend() ? nullptr : *it;
    }
    // The parent field serves two purposes: the parent of a child window, the owner of a top-level
    // one.
    case GW_OWNER: return (DWORD(w->style) & WS_CHILD) ? nullptr : w->parent;
    case GW_CHILD: {
      auto it = std::find_if(z.begin(), z.end(), [&](HWND h) { return GroupOf(s.windows.at(h)) == window; });
      return it == z.end() ? nullptr : *it;
    }
    default: return nullptr;
  }
}

HWND GetTopWindow(HWND window) {
  // Delegated before the lock is taken, since GetWindow locks the same mutex itself.
  if (window) return GetWindow(window, GW_CHILD);
  TWinUserState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  for (HWND h : s.zorder)
    if (!GroupOf(s.windows.at(h))) return h;
  return nullptr;
}

BOOL BringWindowToTop(HWND window) {
  TWinUserState& s = State();
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    TQoWindow* w = QoFindWindow(s, window);
    if (!w) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return FALSE;
    }
    QoZInsertLocked(s, window);
    // A raised child changes place among its siblings only; the active window stays as it was.
    if (!(DWORD(w->style) & WS_CHILD)) s.active = window;
  }
  QoWin32Backend()->Changed(window);
  return TRUE;
}

// A child handle stands for its root window, which is what gets raised and recorded. The root may
// be foreign: it then takes the foreground while s.active keeps its value.
BOOL SetForegroundWindow(HWND window) {
  TWinUserState& s = State();
  bool appActivated = false;
  HWND root = nullptr;
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    root = QoRootLocked(s, window);
    if (!root) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return FALSE;
    }
    // Must be worked out before s.foreground is overwritten. True only when the foreground passes
    // to our process from elsewhere, so a switch between two of our own windows sends no
    // WM_ACTIVATEAPP.
    appActivated = IsOurs(s, root) && !IsOurs(s, s.foreground);
    s.foreground = root;
    if (IsOurs(s, root)) s.active = root;
    QoZInsertLocked(s, root);
  }
  QoWin32Backend()->Changed(root);
  if (appActivated) NotifyActivateApp(true);
  return TRUE;
}

HWND GetForegroundWindow() {
  TWinUserState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  return s.foreground;
}

HWND SetActiveWindow(HWND window) {
  TWinUserState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  HWND old = s.active;
  // Null is accepted and clears the active window; an unknown handle changes nothing.
  if (window && !QoFindWindow(s, window)) return nullptr;
  s.active = window;
  return old;
}

HWND GetActiveWindow() {
  TWinUserState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  return s.active;
}

HWND SetFocus(HWND window) {
  TWinUserState& s = State();
  HWND old = nullptr;
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    if (window && !QoFindWindow(s, window)) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return nullptr;
    }
    old = s.focus;
    // Setting the focus where it already is sends no messages.
    if (old == window) return old;
    // Stored before the messages go out, so a WM_KILLFOCUS handler that calls GetFocus already
    // sees the new window.
    s.focus = window;
  }
  if (old) SendMessageA(old, WM_KILLFOCUS, reinterpret_cast<WPARAM>(window), 0);
  if (window) SendMessageA(window, WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0);
  return old;
}

HWND GetFocus() {
  TWinUserState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  return s.focus;
}

// Records a foreground change without calling SendMessageA: the notices are queued, which is why
// the lock can be held to the end. Null, or a window without a root, counts as the foreground
// leaving our process.
void QoPostForeground(HWND window) {
  TWinUserState& s = State();
  bool was = false, now = false;
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    was = IsOurs(s, s.foreground);
    HWND root = window ? QoRootLocked(s, window) : nullptr;
    now = IsOurs(s, root);
    s.foreground = root;
    if (now) {
      s.active = root;
      QoZInsertLocked(s, root);
    }
    // Only crossing the border between our windows and others is announced; the foreground and
    // z-order above are updated either way.
    if (was == now) return;
    for (const auto& [hwnd, w] : s.windows)
      if (!w.foreign && !(DWORD(w.style) & WS_CHILD)) QoSendLaterLocked(s, hwnd, WM_ACTIVATEAPP, now ? TRUE : FALSE, 0);
  }
}

// --- test configuration ---

void QoSetForegroundWindow(HWND window) {
  TWinUserState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  // Sets this one field: the active window and z-order stay as they are, and no message is sent.
  s.foreground = window;
}

HWND QoActiveWindow() {
  TWinUserState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  return s.active;
}
