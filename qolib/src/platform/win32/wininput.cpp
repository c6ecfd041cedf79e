// Key state, mouse capture and mouse tracking.
#include <cstdlib>

#include "platform/win32/handleapi.h"
#include "platform/win32/timeapi.h"
#include "platform/win32/winuserstate.h"

namespace {


// Answers which keys are down, which window holds the mouse capture and which window is watched
// for hover or leave. All of this sits in the shared TWinUserState behind one mutex: the public
// calls lock it themselves, while QoSetKeyState, QoMouseKeyFlags and QoTrackMouseLocked work on
// state handed to them and take no lock. Capture is changed under the lock but announced after it
// is released, because the notification takes the same mutex again. TrackMouseEvent arms the
// single tracking record, and QoTrackMouseLocked updates it for a given mouse position.
constexpr DWORD kDefaultHoverMs = 400;
constexpr LONG kHoverSlop = 2;  // half of the 4-pixel hover rectangle

// The right and bottom edges count as outside: with left 0 and right 100, x = 99 is inside and x =
// 100 is not.
bool Inside(const RECT& r, POINT p) { return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom; }

// A key byte of 0x81 (down and toggled) becomes 0x8001, which is negative as a SHORT. Codes
// outside 0 to 255 read as up and untoggled.
SHORT StateOf(const uint8_t* keys, int virtualKey) {
  if (virtualKey < 0 || virtualKey > 255) return 0;
  const uint8_t k = keys[virtualKey];
  return SHORT(((k & 0x80) ? 0x8000 : 0) | (k & 1));
}

// Tells the window that lost the capture: sent to its own thread's procedure.
void CaptureChanged(HWND lost, HWND gained) {
  if (!lost || lost == gained) return;
  TWinUserState& s = State();
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    TQoWindow* w = QoFindWindow(s, lost);
    if (!w) return;
    // A procedure runs on its window's own thread, so another thread's window gets the message
    // queued, and the caller does not wait for it.
    if (w->thread != GetCurrentThreadId()) {
      QoSendLaterLocked(s, lost, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(gained));
      return;
    }
  }
  SendMessageA(lost, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(gained));
}

}  // namespace

void QoSetKeyState(uint8_t* keys, int virtualKey, bool down) {
  if (virtualKey < 0 || virtualKey > 255) return;
  auto set = [&](int k) {
    if (down) {
      // The toggle bit flips only when the key goes from up to down, so auto-repeat leaves it
      // alone: 0x00 becomes 0x81 on a press, 0x01 on release and 0x80 on the next press.
      if (!(keys[k] & 0x80)) keys[k] ^= 1;
      keys[k] |= 0x80;
    } else {
      keys[k] &= uint8_t(~0x80);
    }
  };
  set(virtualKey);
  // A side's key also moves the plain key: down while either side is.
  struct TSides {
    int plain, left, right;
  };
  static const TSides kSides[] = {{VK_SHIFT, VK_LSHIFT, VK_RSHIFT}, {VK_CONTROL, VK_LCONTROL, VK_RCONTROL},
                                  {VK_MENU, VK_LMENU, VK_RMENU}};
  for (const TSides& side : kSides) {
    if (virtualKey != side.left && virtualKey != side.right) continue;
    // Needs the side's own byte already updated. With both Shift keys held, releasing the left one
    // leaves this true, so VK_SHIFT stays down until the right one is released too.
    const bool any = (keys[side.left] | keys[side.right]) & 0x80;
    if (any && !(keys[side.plain] & 0x80)) keys[side.plain] ^= 1;
    keys[side.plain] = any ? uint8_t(keys[side.plain] | 0x80) : uint8_t(keys[side.plain] & ~0x80);
  }
}

WPARAM QoMouseKeyFlags(const TWinUserState& s) {
  const uint8_t* k = s.asyncKeys;
  WPARAM flags = 0;
  if (k[VK_LBUTTON] & 0x80) flags |= MK_LBUTTON;
  if (k[VK_RBUTTON] & 0x80) flags |= MK_RBUTTON;
  if (k[VK_MBUTTON] & 0x80) flags |= MK_MBUTTON;
  if (k[VK_XBUTTON1] & 0x80) flags |= MK_XBUTTON1;
  if (k[VK_XBUTTON2] & 0x80) flags |= MK_XBUTTON2;
  if (k[VK_SHIFT] & 0x80) flags |= MK_SHIFT;
  if (k[VK_CONTROL] & 0x80) flags |= MK_CONTROL;
  return flags;
}

// The caller holds the state mutex; window is compared with the tracked one, and screen is in
// screen coordinates.
void QoTrackMouseLocked(TWinUserState& s, HWND window, POINT screen) {
  TQoTracking& t = s.tracking;
  TQoWindow* w = QoFindWindow(s, t.window);
  if (!w) {
    t = TQoTracking();
    return;
  }
  if (t.leave && (window != t.window || !Inside(QoClientRectLocked(s, *w), screen))) {
    QoPostLocked(s, t.window, WM_MOUSELEAVE, 0, 0);
    t.leave = false;
  }
  // Resting allows 2 pixels each way: from an anchor at x = 100, 98 to 102 keeps the hover time
  // running, while 103 moves the anchor and starts it again.
  if (t.hover && window == t.window && (std::abs(screen.x - t.anchor.x) > kHoverSlop ||
                                        std::abs(screen.y - t.anchor.y) > kHoverSlop)) {
    t.anchor = screen;
    t.since = timeGetTime();
  }
  if (!t.hover && !t.leave) t = TQoTracking();
}

SHORT GetKeyState(int virtualKey) {
  TWinUserState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  return StateOf(s.keys, virtualKey);
}

SHORT GetAsyncKeyState(int virtualKey) {
  TWinUserState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  return StateOf(s.asyncKeys, virtualKey);
}

HWND SetCapture(HWND window) {
  TWinUserState& s = State();
  HWND old = nullptr;
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    // An unknown window leaves the present capture untouched; null is accepted and releases it.
    if (window && !QoFindWindow(s, window)) return nullptr;
    old = s.capture;
    s.capture = window;
  }
  CaptureChanged(old, window);
  return old;
}

BOOL ReleaseCapture() {
  TWinUserState& s = State();
  HWND old = nullptr;
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    old = s.capture;
    s.capture = nullptr;
  }
  CaptureChanged(old, nullptr);
  return TRUE;
}

HWND GetCapture() {
  TWinUserState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  return s.capture;
}

BOOL TrackMouseEvent(TRACKMOUSEEVENT* track) {
  if (!track || track->cbSize < sizeof(TRACKMOUSEEVENT)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  TWinUserState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  TQoTracking& t = s.tracking;
  // A query is answered before any window lookup, so hwndTrack need not be valid on entry; it is
  // overwritten with the tracked window.
  if (track->dwFlags & TME_QUERY) {
    track->dwFlags = (t.hover ? TME_HOVER : 0u) | (t.leave ? TME_LEAVE : 0u);
    track->hwndTrack = t.window;
    track->dwHoverTime = t.hoverTime;
    return TRUE;
  }
  TQoWindow* w = QoFindWindow(s, track->hwndTrack);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  if (track->dwFlags & TME_CANCEL) {
    if (t.window == track->hwndTrack) {
      if (track->dwFlags & TME_HOVER) t.hover = false;
      if (track->dwFlags & TME_LEAVE) t.leave = false;
      if (!t.hover && !t.leave) t = TQoTracking();
    }
    return TRUE;
  }
  // There is one record for all windows, so tracking a second window drops the first. For the same
  // window, a leave request keeps a hover already running.
  if (t.window != track->hwndTrack) t = TQoTracking();
  t.window = track->hwndTrack;
  if (track->dwFlags & TME_HOVER) {
    t.hover = true;
    t.hoverTime = track->dwHoverTime == HOVER_DEFAULT ? kDefaultHoverMs : track->dwHoverTime;
    t.since = timeGetTime();
    t.anchor = s.profile.mouse;
  }
  if (track->dwFlags & TME_LEAVE) {
    if (Inside(QoClientRectLocked(s, *w), s.profile.mouse)) {
      t.leave = true;
    } else {
      QoPostLocked(s, t.window, WM_MOUSELEAVE, 0, 0);
      t.leave = false;
    }
  }
  // Clears the record when nothing remains to watch, as after a leave request made with the mouse
  // already outside.
  if (!t.hover && !t.leave) t = TQoTracking();
  return TRUE;
}
