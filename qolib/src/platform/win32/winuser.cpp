// The desktop behind winuser.h: the state's home, message boxes, monitors, system
// metrics and the mouse cursor. Windows are in winwindows.cpp, queues in winmessages.cpp.
#include <algorithm>
#include <cstdint>

#include "platform/win32/winbackend.h"
#include "platform/win32/winbase_test_config.h"
#include "platform/win32/winuserstate.h"

// The first call creates the state, and C++ guarantees that this happens once even when threads
// race for it.
TWinUserState& QoWinUserState() {
  static TWinUserState* state = new TWinUserState;  // never destroyed: threads may outlive statics
  return *state;
}

namespace {


// The shared area, or zero when the rectangles only touch. A common strip 20 wide and 50 high
// gives 1000.
LONG Overlap(const RECT& a, const RECT& b) {
  LONG w = std::min(a.right, b.right) - std::max(a.left, b.left);
  LONG h = std::min(a.bottom, b.bottom) - std::max(a.top, b.top);
  return (w > 0 && h > 0) ? w * h : 0;
}

LONG Distance(const RECT& a, const RECT& b) {
  // The gap along each axis, zero where the ranges overlap. The sum serves only to compare
  // monitors: a right edge at 100 and a left edge at 130 in the same rows give 30.
  LONG dx = std::max<LONG>(0, std::max(b.left - a.right, a.left - b.right));
  LONG dy = std::max<LONG>(0, std::max(b.top - a.bottom, a.top - b.bottom));
  return dx + dy;
}

}  // namespace

int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
  TWinUserState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  // The box is recorded, not shown, and the call returns at once as if OK had been pressed. Null
  // strings are stored as empty ones.
  s.boxes.push_back({owner, text ? text : "", caption ? caption : "", type});
  return IDOK;
}

HMONITOR MonitorFromRect(const RECT* rect, DWORD flags) {
  TWinUserState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  const std::vector<RECT>& monitors = s.profile.monitors;
  if (monitors.empty() || !rect) return nullptr;
  size_t best = 0;
  // Starts below zero so that the first monitor is taken even without overlap. On a tie the
  // earlier monitor stays.
  LONG bestOverlap = -1;
  for (size_t i = 0; i < monitors.size(); ++i) {
    LONG o = Overlap(*rect, monitors[i]);
    if (o > bestOverlap) {
      bestOverlap = o;
      best = i;
    }
  }
  // No monitor is touched. The flag then chooses between null, the nearest monitor and, for any
  // other value, the first one. Equal distances keep the lower index.
  if (bestOverlap == 0) {
    if (flags == MONITOR_DEFAULTTONULL) return nullptr;
    best = 0;
    if (flags == MONITOR_DEFAULTTONEAREST) {
      for (size_t i = 1; i < monitors.size(); ++i)
        if (Distance(*rect, monitors[i]) < Distance(*rect, monitors[best])) best = i;
    }
  }
  // The handle is the index plus one, so that the first monitor does not look like the null
  // handle.
  return reinterpret_cast<HMONITOR>(uintptr_t(best + 1));
}

BOOL GetMonitorInfoA(HMONITOR monitor, MONITORINFO* info) {
  TWinUserState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  size_t index = reinterpret_cast<uintptr_t>(monitor);
  // Checked against the present list, so a handle past the end fails after the profile has shrunk.
  if (!info || index == 0 || index > s.profile.monitors.size()) return FALSE;
  info->rcMonitor = s.profile.monitors[index - 1];
  // No space is set aside for a task bar: the work area is the whole monitor.
  info->rcWork = info->rcMonitor;
  info->dwFlags = index == 1 ? MONITORINFOF_PRIMARY : 0;
  return TRUE;
}

int GetSystemMetrics(int index) {
  TWinUserState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  const TQoDesktopProfile& p = s.profile;
  // Without monitors the screen size is reported as zero, like any metric the switch does not
  // know.
  const RECT primary = p.monitors.empty() ? RECT{0, 0, 0, 0} : p.monitors[0];
  switch (index) {
    case SM_CXSCREEN: return primary.right - primary.left;
    case SM_CYSCREEN: return primary.bottom - primary.top;
    case SM_CYCAPTION: return p.captionHeight;
    case SM_CXFRAME: return p.frameWidth;
    case SM_CYFRAME: return p.frameHeight;
    case SM_CXEDGE: return p.edgeWidth;
    case SM_CYEDGE: return p.edgeHeight;
    default: return 0;
  }
}

HCURSOR SetCursor(HCURSOR cursor) {
  TWinUserState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  HCURSOR old = s.cursor;
  s.cursor = cursor;
  return old;
}

BOOL GetCursorPos(POINT* out) {
  if (!out) return FALSE;
  TWinUserState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  *out = s.profile.mouse;
  return TRUE;
}

BOOL SetCursorPos(int x, int y) {
  // Stores the position and releases the lock before the backend is told. No mouse message is
  // posted here.
  QoDesktopSetMouse(x, y);
  QoWin32Backend()->CursorMoved(x, y);
  return TRUE;
}

// --- test configuration ---

void QoDesktopSetProfile(const TQoDesktopProfile& profile) {
  TWinUserState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  // Replaces the mouse position and the monitors too, since both are part of the profile.
  s.profile = profile;
}

TQoDesktopProfile QoDesktopProfile() {
  TWinUserState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  return s.profile;
}

void QoDesktopSetSize(int width, int height) {
  TWinUserState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  // Drops every other monitor and leaves a single one with its corner at 0,0.
  s.profile.monitors.assign(1, RECT{0, 0, width, height});
}

void QoDesktopSetMouse(int x, int y) {
  TWinUserState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.profile.mouse = POINT{x, y};
}

HCURSOR QoCurrentCursor() {
  TWinUserState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  return s.cursor;
}

std::vector<TQoMessageBox> QoMessageBoxes() {
  TWinUserState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  // Returns a copy made under the lock, so the caller can read it while other threads add boxes.
  return s.boxes;
}

void QoWinUserReset() {
  QoSetWin32Backend(nullptr);
  QoClipboardReset();
  QoGlobalAllocFail(0);
  TWinUserState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.profile = TQoDesktopProfile();
  // The windows, their order and the handles that name them are cleared under one lock, so no
  // other thread sees an order entry without its window.
  s.windows.clear();
  s.zorder.clear();
  s.classes.clear();
  s.foreground = s.active = s.focus = s.capture = nullptr;
  s.cursor = nullptr;
  s.boxes.clear();
  s.quit = false;
  s.invalidates = 0;
  // Queues stay (a thread may be waiting on one); their contents go.
  for (auto& [thread, q] : s.queues) {
    q->posted.clear();
    q->sent.clear();
    q->quit = false;
    q->wake = false;
    // Forgets the last key message, so that nothing from before the reset remains in the queue's
    // key record.
    q->lastKey = MSG{};
  }
  s.timers.clear();
  s.tracking = TQoTracking();
  std::fill(std::begin(s.keys), std::end(s.keys), 0);
  std::fill(std::begin(s.asyncKeys), std::end(s.asyncKeys), 0);
  s.foreignMessages.clear();
}

bool QoQuitPosted() {
  TWinUserState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  return s.quit;
}
