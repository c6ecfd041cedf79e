// Test configuration of the window and desktop stand-in (winuser.h): the desktop profile
// (monitors, metrics, mouse, foreground window), windows made for a test, and
// the record of message boxes and quit requests. Not for engine code.
#pragma once

#include <string>
#include <vector>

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
const TQoDesktopProfile& QoDesktopProfile();
// A desktop of one monitor of that size.
void QoDesktopSetSize(int width, int height);
void QoDesktopSetMouse(int x, int y);

// A new top-level window with that rectangle, hidden, no styles.
HWND QoCreateWindow(const RECT& rect);
void QoDestroyWindow(HWND window);
void QoSetForegroundWindow(HWND window);  // null: another program's window
bool QoIsWindowVisible(HWND window);
HWND QoActiveWindow();
HCURSOR QoCurrentCursor();
DWORD QoClassCursor(HWND window);

struct TQoMessageBox {
  HWND owner;
  std::string text;
  std::string caption;
  UINT type;
};
std::vector<TQoMessageBox> QoMessageBoxes();
bool QoQuitPosted();
int QoInvalidateCount();

// The default profile, no windows, no boxes, no quit.
void QoWinUserReset();

// The desktop clipboard's text (what another program copied); null empties it.
void QoSetClipboardText(const char* text);
