// Painting marks (WM_PAINT) and the system menu's item states.
#include "platform/win32/winuserstate.h"

namespace {


// The system menu's items by position.
constexpr UINT kSystemMenu[] = {SC_RESTORE, SC_MOVE, SC_SIZE, SC_MINIMIZE, SC_MAXIMIZE, SC_CLOSE};

// A system menu handle names its window: the window handle with bit 3 set.
HMENU MenuOf(HWND window) { return reinterpret_cast<HMENU>(reinterpret_cast<uintptr_t>(window) | 8u); }
// Clearing bit 3 undoes MenuOf: window 0x100 becomes menu 0x108, and 0x108 becomes 0x100 again. A
// null menu gives a null window.
HWND WindowOf(HMENU menu) { return reinterpret_cast<HWND>(reinterpret_cast<uintptr_t>(menu) & ~uintptr_t(8)); }

// Sets or clears the dirty flag of one window, or with a null window, of the calling thread's own
// windows. Foreign windows keep their flag. It takes the state lock itself, so a caller must not
// hold it.
void Mark(HWND window, bool dirty) {
  TWinUserState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  // Counts requests, not windows: a null window that marks five windows still adds one.
  if (dirty) ++s.invalidates;
  if (!window) {
    const DWORD me = GetCurrentThreadId();
    for (auto& [hwnd, w] : s.windows)
      if (w.thread == me && !w.foreign) w.dirty = dirty;
    // Needs no wake-up, because the windows marked here belong to the calling thread, which is
    // running.
    return;
  }
  if (TQoWindow* w = QoFindWindow(s, window)) {
    if (!w->foreign) w->dirty = dirty;
    // The window may belong to another thread, so whoever waits on that thread's queue is woken to
    // notice the paint.
    if (dirty) QoQueueOf(s, w->thread).changed.notify_all();
  }
}

}  // namespace

BOOL InvalidateRect(HWND window, const RECT*, BOOL) {
  if (window && !IsWindow(window)) return FALSE;
  Mark(window, true);
  return TRUE;
}

BOOL ValidateRect(HWND window, const RECT*) {
  if (window && !IsWindow(window)) return FALSE;
  Mark(window, false);
  return TRUE;
}

BOOL UpdateWindow(HWND window) {
  bool dirty = false;
  {
    TWinUserState& s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    TQoWindow* w = QoFindWindow(s, window);
    if (!w) return FALSE;
    // The flag is copied under the lock and the message sent after its release, because a WM_PAINT
    // handler calls BeginPaint, which locks the same mutex.
    dirty = w->dirty && !w->foreign;
  }
  if (dirty) SendMessageA(window, WM_PAINT, 0, 0);
  return TRUE;
}

HDC BeginPaint(HWND window, PAINTSTRUCT* paint) {
  RECT client{};
  if (!paint || !GetClientRect(window, &client)) return nullptr;
  // Clears the dirty flag. Without this, a later UpdateWindow would send WM_PAINT again for the
  // same damage.
  ValidateRect(window, nullptr);
  *paint = PAINTSTRUCT{};
  // A token device context: nothing is drawn through it.
  paint->hdc = reinterpret_cast<HDC>(reinterpret_cast<uintptr_t>(window) | 4u);
  paint->rcPaint = client;
  return paint->hdc;
}

BOOL EndPaint(HWND window, const PAINTSTRUCT* paint) { return paint && IsWindow(window) ? TRUE : FALSE; }

HMENU GetSystemMenu(HWND window, BOOL revert) {
  TWinUserState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  TQoWindow* w = QoFindWindow(s, window);
  if (!w || w->foreign) return nullptr;
  if (revert) {
    // Resets each command to enabled and creates entries that are not there yet. EnableMenuItem
    // only changes commands that have an entry.
    for (UINT command : kSystemMenu) w->sysMenu[command] = MF_ENABLED;
    return nullptr;
  }
  return MenuOf(window);
}

// Returns the item's previous state, or -1 for an unknown menu, position or command.
int EnableMenuItem(HMENU menu, UINT item, UINT enable) {
  TWinUserState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  TQoWindow* w = QoFindWindow(s, WindowOf(menu));
  if (!w || !menu) return -1;
  UINT command = item;
  if (enable & MF_BYPOSITION) {
    // Positions run from 0 to 5: 5 means SC_CLOSE, and 6 is refused before the table is read.
    if (item >= sizeof kSystemMenu / sizeof kSystemMenu[0]) return -1;
    command = kSystemMenu[item];
  }
  auto it = w->sysMenu.find(command);
  if (it == w->sysMenu.end()) return -1;
  const int old = int(it->second);
  // Keeps only the two state bits, so MF_BYPOSITION is not stored with them. MF_ENABLED is zero
  // and therefore clears both.
  it->second = enable & (MF_GRAYED | MF_DISABLED);
  return old;
}

// --- test configuration ---

int QoSystemMenuState(HWND window, UINT command) {
  TWinUserState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  TQoWindow* w = QoFindWindow(s, window);
  if (!w) return -1;
  auto it = w->sysMenu.find(command);
  return it == w->sysMenu.end() ? -1 : int(it->second);
}

int QoInvalidateCount() {
  TWinUserState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  return s.invalidates;
}
