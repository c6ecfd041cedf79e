// The default window procedure: what the system does with a message that a window's
// own procedure passes on.
#include "platform/win32/winuserstate.h"

namespace {

// The hit-test answer for a screen point by the window's frame.
LRESULT HitTest(HWND window, POINT p) {
  TWinUserState& s = QoWinUserState();
  std::lock_guard<std::mutex> lock(s.mutex);
  TQoWindow* w = QoFindWindow(s, window);
  if (!w) return HTNOWHERE;
  const RECT& r = w->rect;
  // Right and bottom are exclusive: with left 0 and right 100, x = 99 is the last column inside.
  if (p.x < r.left || p.x >= r.right || p.y < r.top || p.y >= r.bottom) return HTNOWHERE;
  const RECT c = QoClientRectLocked(s, *w);
  // Client points are answered first, so the tests below deal only with the frame around them.
  if (p.x >= c.left && p.x < c.right && p.y >= c.top && p.y < c.bottom) return HTCLIENT;
  if (DWORD(w->style) & WS_THICKFRAME) {
    // These are the widths of a sizing frame alone, without the caption. With left at 100 and a
    // 4-pixel frame, x = 103 is on the left edge and 104 is not.
    const RECT f = QoFrameLocked(s, WS_THICKFRAME, 0);
    const bool left = p.x < r.left + f.left, right = p.x >= r.right - f.right;
    const bool top = p.y < r.top + f.top, bottom = p.y >= r.bottom - f.bottom;
    // Top and bottom are tried before the sides, so that a point on two edges is reported as a
    // corner.
    if (top) return left ? HTTOPLEFT : right ? HTTOPRIGHT : HTTOP;
    if (bottom) return left ? HTBOTTOMLEFT : right ? HTBOTTOMRIGHT : HTBOTTOM;
    if (left) return HTLEFT;
    if (right) return HTRIGHT;
  }
  // WS_CAPTION is made of more than one bit, so the whole mask must match; a window with only a
  // plain border has no caption.
  if ((DWORD(w->style) & WS_CAPTION) == WS_CAPTION && p.y < c.top) return HTCAPTION;
  return HTBORDER;
}

// WM_SIZE and WM_MOVE after a change of placement, as the system sends them.
void AfterPositionChanged(HWND window, const WINDOWPOS& pos) {
  // Nothing is sent when neither size, position nor window state changed.
  if (pos.flags & SWP_NOSIZE && !(pos.flags & kQoSwpStateChanged) && pos.flags & SWP_NOMOVE) return;
  RECT client{};
  GetClientRect(window, &client);
  // A state change forces WM_SIZE even if the flags say the size stayed the same.
  if (!(pos.flags & SWP_NOSIZE) || (pos.flags & kQoSwpStateChanged)) {
    const WPARAM kind = IsIconic(window) ? SIZE_MINIMIZED : SIZE_RESTORED;
    // A client rectangle starts at 0,0, so right and bottom are its width and height; a minimized
    // window reports 0.
    const LPARAM size = kind == SIZE_MINIMIZED ? 0 : MAKELPARAM(client.right, client.bottom);
    SendMessageA(window, WM_SIZE, kind, size);
  }
  if (!(pos.flags & SWP_NOMOVE)) {
    POINT origin{0, 0};
    ClientToScreen(window, &origin);
    SendMessageA(window, WM_MOVE, 0, MAKELPARAM(origin.x, origin.y));
  }
}

}  // namespace

LRESULT DefWindowProcA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    // FALSE from this message would cancel the window's creation.
    case WM_NCCREATE: return TRUE;
    case WM_CLOSE: DestroyWindow(window); return 0;
    case WM_SYSCOMMAND:
      // The low four bits are reserved for the system's own use, so they are masked off before
      // comparing.
      switch (wParam & 0xFFF0u) {
        // Closing goes step by step through the window's own procedure, SC_CLOSE to WM_CLOSE to
        // DestroyWindow, so a program can intercept it at either message.
        case SC_CLOSE: SendMessageA(window, WM_CLOSE, 0, 0); break;
        case SC_MINIMIZE: ShowWindow(window, SW_MINIMIZE); break;
        case SC_RESTORE: ShowWindow(window, SW_RESTORE); break;
        default: break;
      }
      return 0;
    case WM_SYSKEYDOWN:
      // Alt+F4 asks to close.
      if (wParam == VK_F4 && (HIWORD(lParam) & KF_ALTDOWN)) PostMessageA(window, WM_SYSCOMMAND, SC_CLOSE, 0);
      return 0;
    case WM_PAINT: {
      PAINTSTRUCT paint;
      // The empty begin and end pair marks the window as painted; without it the update area would
      // remain and WM_PAINT would keep coming.
      BeginPaint(window, &paint);
      EndPaint(window, &paint);
      return 0;
    }
    case WM_ERASEBKGND: return 1;
    // The macros keep the sign, which matters for screen points left of or above the origin.
    case WM_NCHITTEST: return HitTest(window, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
    case WM_MOUSEACTIVATE: return MA_ACTIVATE;
    case WM_WINDOWPOSCHANGED:
      // WM_SIZE and WM_MOVE come from here, so a procedure that handles this message without
      // passing it on does not get them by this route.
      if (lParam) AfterPositionChanged(window, *reinterpret_cast<const WINDOWPOS*>(lParam));
      return 0;
    case WM_ACTIVATE:
      if (LOWORD(wParam) != WA_INACTIVE) SetFocus(window);
      return 0;
    default: return 0;
  }
}

LRESULT DefWindowProcW(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // The messages handled there involve no reading of text, so the character width makes no
  // difference.
  return DefWindowProcA(window, message, wParam, lParam);
}
