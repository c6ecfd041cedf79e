/*
 * Turns mouse, wheel, key and character input into queued window messages. Mouse calls first
 * translate the client point to the screen, store it as the desktop's mouse position and pick the
 * receiving window. Button and key calls then update the shared key table before they build the
 * message parameters, so the order inside each call matters. Each message is queued while the
 * state lock is held, and the functions take that lock themselves, so callers must not hold it.
 */
#include "platform/win32/winpost.h"

#include "platform/win32/winuserstate.h"

namespace {


// The target of mouse input at a client point of `window`, and the point in its client
// coordinates: the capture holder when there is one. Lock held.
HWND MouseTarget(TWinUserState& s, HWND window, int* x, int* y, POINT* screen) {
  TQoWindow* w = QoFindWindow(s, window);
  if (!w) return nullptr;
  const POINT origin = QoClientOrigin(s, *w);
  *screen = POINT{origin.x + *x, origin.y + *y};
  // The mouse position is stored in screen coordinates and before the capture is considered, so it
  // is the same whoever receives the message.
  s.profile.mouse = *screen;
  HWND target = window;
  // The point is converted for the capture holder. Point (10, 20) in a window with origin (100,
  // 100) is (110, 120) on screen, and (60, 70) for a holder with origin (50, 50).
  if (TQoWindow* c = QoFindWindow(s, s.capture)) {
    target = s.capture;
    const POINT o = QoClientOrigin(s, *c);
    *x = screen->x - o.x;
    *y = screen->y - o.y;
  }
  return target;
}

int ButtonKey(TQoMouseButtonKind button) {
  switch (button) {
    case TQoMouseButtonKind::kLeft: return VK_LBUTTON;
    case TQoMouseButtonKind::kRight: return VK_RBUTTON;
    case TQoMouseButtonKind::kMiddle: return VK_MBUTTON;
    case TQoMouseButtonKind::kX1: return VK_XBUTTON1;
    case TQoMouseButtonKind::kX2: return VK_XBUTTON2;
  }
  // Reached only by a value outside the enumeration.
  return VK_LBUTTON;
}

UINT ButtonMessage(TQoMouseButtonKind button, bool down) {
  switch (button) {
    case TQoMouseButtonKind::kLeft: return down ? WM_LBUTTONDOWN : WM_LBUTTONUP;
    case TQoMouseButtonKind::kRight: return down ? WM_RBUTTONDOWN : WM_RBUTTONUP;
    case TQoMouseButtonKind::kMiddle: return down ? WM_MBUTTONDOWN : WM_MBUTTONUP;
    // Both X buttons share one message; QoPostMouseButton puts which one into the high word of
    // wParam.
    default: return down ? WM_XBUTTONDOWN : WM_XBUTTONUP;
  }
}

}  // namespace

void QoPostMouseMove(HWND window, int x, int y) {
  TWinUserState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  POINT screen{};
  HWND target = MouseTarget(s, window, &x, &y, &screen);
  if (!target) return;
  // Tracking follows the window under the mouse, not the capture holder that gets the message.
  QoTrackMouseLocked(s, window, screen);
  QoPostLocked(s, target, WM_MOUSEMOVE, QoMouseKeyFlags(s), MAKELPARAM(x, y));
}

void QoPostMouseButton(HWND window, TQoMouseButtonKind button, bool down, int x, int y) {
  TWinUserState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  POINT screen{};
  HWND target = MouseTarget(s, window, &x, &y, &screen);
  if (!target) return;
  const int key = ButtonKey(button);
  // Stored before the flags are taken, so that they are not built from the state before this press
  // or release.
  QoSetKeyState(s.asyncKeys, key, down);
  WPARAM wParam = QoMouseKeyFlags(s);
  if (button == TQoMouseButtonKind::kX1) wParam |= WPARAM(XBUTTON1) << 16;
  if (button == TQoMouseButtonKind::kX2) wParam |= WPARAM(XBUTTON2) << 16;
  QoPostLocked(s, target, ButtonMessage(button, down), wParam, MAKELPARAM(x, y), key, down);
}

void QoPostWheel(HWND window, int delta, int x, int y) {
  TWinUserState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  POINT screen{};
  HWND target = MouseTarget(s, window, &x, &y, &screen);
  if (!target) return;
  // The wheel goes to the focus window when it is one of ours, with screen coordinates.
  if (QoFindWindow(s, s.focus)) target = s.focus;
  // The signed delta occupies the high 16 bits: -120 becomes 0xFF88 there. Going through SHORT and
  // WORD keeps the sign bits from spreading further up.
  const WPARAM wParam = QoMouseKeyFlags(s) | (WPARAM(WORD(SHORT(delta))) << 16);
  QoPostLocked(s, target, WM_MOUSEWHEEL, wParam, MAKELPARAM(screen.x, screen.y));
}

void QoPostMouseLeave(HWND window) {
  TWinUserState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  TQoWindow* w = QoFindWindow(s, window);
  if (!w) return;
  const RECT client = QoClientRectLocked(s, *w);
  // One pixel up and left of the client corner, so the point is outside: a client area starting at
  // (100, 100) gives (99, 99).
  s.profile.mouse = POINT{client.left - 1, client.top - 1};
  QoTrackMouseLocked(s, nullptr, s.profile.mouse);
}

void QoPostKey(HWND window, int virtualKey, bool down, bool extended, bool characters) {
  // The code indexes the key table, so it must be in range; zero is no key.
  if (virtualKey <= 0 || virtualKey > 255) return;
  TWinUserState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  // Read before the update below, which would otherwise hide whether this press is an automatic
  // repeat.
  const bool wasDown = s.asyncKeys[virtualKey] & 0x80;
  QoSetKeyState(s.asyncKeys, virtualKey, down);
  // Read after the update, so that pressing Alt already counts as Alt being down.
  const bool alt = s.asyncKeys[VK_MENU] & 0x80;
  const bool ctrl = s.asyncKeys[VK_CONTROL] & 0x80;
  // Alt without Ctrl (AltGr types characters), Alt itself and F10 are system keys.
  const bool system = (alt && !ctrl) || virtualKey == VK_MENU || virtualKey == VK_LMENU ||
                      virtualKey == VK_RMENU || virtualKey == VK_F10;
  UINT message = down ? (system ? WM_SYSKEYDOWN : WM_KEYDOWN) : (system ? WM_SYSKEYUP : WM_KEYUP);
  // The low word is a repeat count of one; the KF_ flags belong in the high word, hence the
  // shifts.
  DWORD data = 1;
  if (extended) data |= DWORD(KF_EXTENDED) << 16;
  if (alt && system) data |= DWORD(KF_ALTDOWN) << 16;
  // This bit tells whether the key was down before, which is taken as true for every release. A
  // plain key release thus gives 0xC0000001.
  if (down ? wasDown : true) data |= DWORD(KF_REPEAT) << 16;
  if (!down) data |= DWORD(KF_UP) << 16;
  QoPostLocked(s, window, message, WPARAM(virtualKey), LPARAM(data), virtualKey, down,
               characters ? TQoKeyText::kLayout : TQoKeyText::kControlOnly);
}

void QoPostCharUnit(HWND window, char16_t unit) {
  TWinUserState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  QoPostLocked(s, window, WM_CHAR, WPARAM(unit), 1);
}

void QoPostChar(HWND window, char32_t codePoint) {
  if (codePoint >= 0x10000 && codePoint <= 0x10FFFF) {
    // Splits a code point above 0xFFFF into a surrogate pair, high half first: 0x1F600 leaves
    // 0xF600, which gives 0xD83D and 0xDE00. Values above 0x10FFFF post nothing.
    codePoint -= 0x10000;
    QoPostCharUnit(window, char16_t(0xD800 + (codePoint >> 10)));
    QoPostCharUnit(window, char16_t(0xDC00 + (codePoint & 0x3FF)));
  } else if (codePoint < 0x10000) {
    QoPostCharUnit(window, char16_t(codePoint));
  }
}

void QoPostSystemCommand(HWND window, UINT command) {
  TWinUserState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  QoSendLaterLocked(s, window, WM_SYSCOMMAND, command, 0);
}
