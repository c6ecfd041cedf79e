// The window table and desktop profile behind winuser.h. One lock guards everything,
// because the cursor thread reads the mouse position while the GUI thread works.
#include "platform/win32/winuser.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>

#include "platform/win32/winuser_test_config.h"

namespace {

struct TWindowEntry {
  RECT rect{};
  LONG style = 0;
  LONG exStyle = 0;
  LONG classCursor = 0;
  HWND parent = nullptr;
  bool visible = false;
};

struct TWinUserState {
  std::mutex mutex;
  TQoDesktopProfile profile;
  std::map<HWND, TWindowEntry> windows;
  uintptr_t nextWindow = 0x1000;
  HWND foreground = nullptr;
  HWND active = nullptr;
  HCURSOR cursor = nullptr;
  std::vector<TQoMessageBox> boxes;
  bool quit = false;
  int invalidates = 0;
  bool clipboardOpen = false;
  bool hasClipboardText = false;
  std::string clipboardText;
};

TWinUserState& State() {
  static TWinUserState state;
  return state;
}

TWindowEntry* Find(TWinUserState& s, HWND window) {
  auto it = s.windows.find(window);
  return it == s.windows.end() ? nullptr : &it->second;
}

LONG Overlap(const RECT& a, const RECT& b) {
  LONG w = std::min(a.right, b.right) - std::max(a.left, b.left);
  LONG h = std::min(a.bottom, b.bottom) - std::max(a.top, b.top);
  return (w > 0 && h > 0) ? w * h : 0;
}

LONG Distance(const RECT& a, const RECT& b) {
  LONG dx = std::max<LONG>(0, std::max(b.left - a.right, a.left - b.right));
  LONG dy = std::max<LONG>(0, std::max(b.top - a.bottom, a.top - b.bottom));
  return dx + dy;
}

}  // namespace

int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
  TWinUserState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.boxes.push_back({owner, text ? text : "", caption ? caption : "", type});
  return IDOK;
}

void PostQuitMessage(int) {
  TWinUserState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.quit = true;
}

LONG GetWindowLongA(HWND window, int index) {
  TWinUserState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  TWindowEntry* w = Find(s, window);
  if (!w) return 0;
  return index == GWL_STYLE ? w->style : index == GWL_EXSTYLE ? w->exStyle : 0;
}

LONG SetWindowLongA(HWND window, int index, LONG value) {
  TWinUserState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  TWindowEntry* w = Find(s, window);
  if (!w) return 0;
  LONG* field = index == GWL_STYLE ? &w->style : index == GWL_EXSTYLE ? &w->exStyle : nullptr;
  if (!field) return 0;
  LONG old = *field;
  *field = value;
  if (index == GWL_STYLE) w->visible = (DWORD(value) & WS_VISIBLE) != 0 || w->visible;
  return old;
}

DWORD SetClassLongA(HWND window, int index, LONG value) {
  TWinUserState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  TWindowEntry* w = Find(s, window);
  if (!w || index != GCL_HCURSOR) return 0;
  DWORD old = DWORD(w->classCursor);
  w->classCursor = value;
  return old;
}

BOOL IsWindow(HWND window) {
  TWinUserState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  return Find(s, window) ? TRUE : FALSE;
}

BOOL GetWindowRect(HWND window, RECT* out) {
  TWinUserState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  TWindowEntry* w = Find(s, window);
  if (!w || !out) return FALSE;
  *out = w->rect;
  return TRUE;
}

BOOL GetClientRect(HWND window, RECT* out) {
  TWinUserState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  TWindowEntry* w = Find(s, window);
  if (!w || !out) return FALSE;
  *out = RECT{0, 0, w->rect.right - w->rect.left, w->rect.bottom - w->rect.top};
  return TRUE;
}

BOOL MoveWindow(HWND window, int x, int y, int width, int height, BOOL) {
  TWinUserState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  TWindowEntry* w = Find(s, window);
  if (!w) return FALSE;
  w->rect = RECT{x, y, x + width, y + height};
  return TRUE;
}

BOOL SetWindowPos(HWND window, HWND, int x, int y, int width, int height, UINT flags) {
  TWinUserState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  TWindowEntry* w = Find(s, window);
  if (!w) return FALSE;
  LONG oldW = w->rect.right - w->rect.left;
  LONG oldH = w->rect.bottom - w->rect.top;
  if (!(flags & SWP_NOMOVE)) {
    w->rect.left = x;
    w->rect.top = y;
  }
  if (flags & SWP_NOSIZE) {
    width = oldW;
    height = oldH;
  }
  w->rect.right = w->rect.left + width;
  w->rect.bottom = w->rect.top + height;
  return TRUE;
}

BOOL ShowWindow(HWND window, int command) {
  TWinUserState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  TWindowEntry* w = Find(s, window);
  if (!w) return FALSE;
  BOOL was = w->visible ? TRUE : FALSE;
  w->visible = command != SW_HIDE;
  return was;
}

HWND SetParent(HWND window, HWND parent) {
  TWinUserState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  TWindowEntry* w = Find(s, window);
  if (!w) return nullptr;
  HWND old = w->parent;
  w->parent = parent;
  return old;
}

HWND GetParent(HWND window) {
  TWinUserState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  TWindowEntry* w = Find(s, window);
  return w ? w->parent : nullptr;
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
  s.active = window;
  return old;
}

BOOL InvalidateRect(HWND, const RECT*, BOOL) {
  TWinUserState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  ++s.invalidates;
  return TRUE;
}

HMONITOR MonitorFromRect(const RECT* rect, DWORD flags) {
  TWinUserState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  const std::vector<RECT>& monitors = s.profile.monitors;
  if (monitors.empty() || !rect) return nullptr;
  size_t best = 0;
  LONG bestOverlap = -1;
  for (size_t i = 0; i < monitors.size(); ++i) {
    LONG o = Overlap(*rect, monitors[i]);
    if (o > bestOverlap) {
      bestOverlap = o;
      best = i;
    }
  }
  if (bestOverlap == 0) {
    if (flags == MONITOR_DEFAULTTONULL) return nullptr;
    best = 0;
    if (flags == MONITOR_DEFAULTTONEAREST) {
      for (size_t i = 1; i < monitors.size(); ++i)
        if (Distance(*rect, monitors[i]) < Distance(*rect, monitors[best])) best = i;
    }
  }
  return reinterpret_cast<HMONITOR>(uintptr_t(best + 1));
}

BOOL GetMonitorInfoA(HMONITOR monitor, MONITORINFO* info) {
  TWinUserState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  size_t index = reinterpret_cast<uintptr_t>(monitor);
  if (!info || index == 0 || index > s.profile.monitors.size()) return FALSE;
  info->rcMonitor = s.profile.monitors[index - 1];
  info->rcWork = info->rcMonitor;
  info->dwFlags = index == 1 ? MONITORINFOF_PRIMARY : 0;
  return TRUE;
}

int GetSystemMetrics(int index) {
  TWinUserState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  const TQoDesktopProfile& p = s.profile;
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
  QoDesktopSetMouse(x, y);
  return TRUE;
}

// --- test configuration ---

void QoDesktopSetProfile(const TQoDesktopProfile& profile) {
  TWinUserState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.profile = profile;
}

const TQoDesktopProfile& QoDesktopProfile() { return State().profile; }

void QoDesktopSetSize(int width, int height) {
  TWinUserState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.profile.monitors.assign(1, RECT{0, 0, width, height});
}

void QoDesktopSetMouse(int x, int y) {
  TWinUserState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.profile.mouse = POINT{x, y};
}

HWND QoCreateWindow(const RECT& rect) {
  TWinUserState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  HWND window = reinterpret_cast<HWND>(s.nextWindow);
  s.nextWindow += 0x10;
  s.windows[window].rect = rect;
  return window;
}

void QoDestroyWindow(HWND window) {
  TWinUserState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.windows.erase(window);
  if (s.foreground == window) s.foreground = nullptr;
  if (s.active == window) s.active = nullptr;
}

void QoSetForegroundWindow(HWND window) {
  TWinUserState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.foreground = window;
}

bool QoIsWindowVisible(HWND window) {
  TWinUserState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  TWindowEntry* w = Find(s, window);
  return w && w->visible;
}

HWND QoActiveWindow() {
  TWinUserState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  return s.active;
}

HCURSOR QoCurrentCursor() {
  TWinUserState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  return s.cursor;
}

DWORD QoClassCursor(HWND window) {
  TWinUserState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  TWindowEntry* w = Find(s, window);
  return w ? DWORD(w->classCursor) : 0;
}

std::vector<TQoMessageBox> QoMessageBoxes() {
  TWinUserState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  return s.boxes;
}

bool QoQuitPosted() {
  TWinUserState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  return s.quit;
}

int QoInvalidateCount() {
  TWinUserState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  return s.invalidates;
}

void QoWinUserReset() {
  TWinUserState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.profile = TQoDesktopProfile();
  s.windows.clear();
  s.foreground = nullptr;
  s.active = nullptr;
  s.cursor = nullptr;
  s.boxes.clear();
  s.quit = false;
  s.invalidates = 0;
  s.clipboardOpen = false;
  s.hasClipboardText = false;
  s.clipboardText.clear();
}

BOOL OpenClipboard(HWND) {
  TWinUserState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  if (s.clipboardOpen) return FALSE;
  s.clipboardOpen = true;
  return TRUE;
}

BOOL CloseClipboard() {
  TWinUserState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  const bool wasOpen = s.clipboardOpen;
  s.clipboardOpen = false;
  return wasOpen ? TRUE : FALSE;
}

LPCSTR QoGetClipboardText(UINT format) {
  TWinUserState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  if (!s.clipboardOpen || format != CF_TEXT || !s.hasClipboardText) return nullptr;
  return s.clipboardText.c_str();
}

void QoSetClipboardText(const char* text) {
  TWinUserState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.hasClipboardText = text != nullptr;
  s.clipboardText = text ? text : "";
}
