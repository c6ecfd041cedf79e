// Test configuration of the window and desktop stand-in (winuser.h): the desktop profile
// (monitors, metrics, mouse, foreground window), windows made for a test, the record of
// message boxes and quit requests, and input injected as the messages the system
// would post (the headless backend). Not for engine code.
#pragma once

#include <string>
#include <vector>

#include "platform/win32/winpost.h"
#include "platform/win32/winuser.h"

struct TQoDesktopProfile {
  std::vector<RECT> monitors{{0, 0, 1280, 1024}};  // [0] is the primary monitor
  int captionHeight = 19;
  int frameWidth = 4;
  int frameHeight = 4;
  int edgeWidth = 2;
  int edgeHeight = 2;
  POINT mouse{0, 0};
};
void QoDesktopSetProfile(const TQoDesktopProfile& profile);
TQoDesktopProfile QoDesktopProfile();
// A desktop of one monitor of that size.
void QoDesktopSetSize(int width, int height);
void QoDesktopSetMouse(int x, int y);

// A new top-level window with that rectangle, hidden, no styles, no class (messages to
// it go nowhere).
HWND QoCreateWindow(const RECT& rect);
void QoDestroyWindow(HWND window);
// Sets the foreground window without any message (null: another program's window).
void QoSetForegroundWindow(HWND window);
bool QoIsWindowVisible(HWND window);
HWND QoActiveWindow();
HCURSOR QoCurrentCursor();
DWORD QoClassCursor(HWND window);
// The state of a system menu item (MF_GRAYED etc.), -1 when none.
int QoSystemMenuState(HWND window, UINT command);

struct TQoMessageBox {
  HWND owner;
  std::string text;
  std::string caption;
  UINT type;
};
std::vector<TQoMessageBox> QoMessageBoxes();
bool QoQuitPosted();
int QoInvalidateCount();

// Messages posted or sent to foreign windows (QoRegisterForeignWindow), oldest first.
struct TQoForeignMessage {
  HWND window;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  bool sent;
};
std::vector<TQoForeignMessage> QoForeignMessages();

// The default profile, no windows, classes, queues, timers, boxes, quit, capture,
// tracking, key state or clipboard (nor its faults); the headless backend.
void QoWinUserReset();

// --- input, as the system would post it to the window's thread ---
// Mouse positions are client coordinates of the window; they also move the mouse
// (GetCursorPos) and drive hover and leave tracking. The key flags (MK_) come from the
// current button and key state.
using TQoMouseButton = TQoMouseButtonKind;
void QoInjectMouseMove(HWND window, int x, int y);
void QoInjectMouseButton(HWND window, TQoMouseButton button, bool down, int x, int y);
// delta: multiples of WHEEL_DELTA, positive away from the user.
void QoInjectWheel(HWND window, int delta, int x, int y);
// The mouse leaves the window's client area (to a point outside it).
void QoInjectMouseLeave(HWND window);
// WM_KEYDOWN/WM_KEYUP, or WM_SYSKEYDOWN/WM_SYSKEYUP while Alt is down (and for Alt and
// F10 themselves), with the key data: repeat count 1, the extended bit, Alt (bit 29),
// previous state (bit 30, from the key state) and transition (bit 31).
void QoInjectKey(HWND window, int virtualKey, bool down, bool extended = false);
// WM_CHAR with the character as UTF-16 units (two messages beyond the first plane).
void QoInjectChar(HWND window, char32_t codePoint);
// One raw WM_CHAR unit (e.g. a lone surrogate).
void QoInjectCharUnit(HWND window, char16_t unit);
// The user switched programs: window is the new foreground window, null for another
// program. When the switch is between this process and another one, every top-level
// window of the process gets WM_ACTIVATEAPP (wParam 1 or 0), sent as the system does:
// its procedure runs during its thread's next peek.
void QoInjectForeground(HWND window);
// The user clicked the close box: WM_SYSCOMMAND SC_CLOSE, which the default window
// procedure turns into WM_CLOSE.
void QoInjectClose(HWND window);
// The user minimised (true) or restored (false) the window: WM_SYSCOMMAND SC_MINIMIZE or
// SC_RESTORE; the default window procedure then minimises or restores it (WM_SIZE
// SIZE_MINIMIZED or SIZE_RESTORED follows).
void QoInjectMinimize(HWND window, bool minimized);
