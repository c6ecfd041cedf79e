// Stand-in: the Win32 window, desktop and message-box calls the display code makes, our
// own declarations. Windows are entries of a process-wide table (styles, rectangle,
// parent, visibility); monitors, system metrics, the foreground window and the mouse
// position answer from the desktop profile (the screen's colours and size that a device
// context reports come from the adapter profile, platform/ddraw/desktop.h). Message
// boxes are recorded and answered at once: nothing here ever waits for a user.
// Test configuration: winuser_test_config.h.
#pragma once

#include "platform/win32/wintypes.h"

typedef struct HMONITOR__* HMONITOR;

// --- message boxes ---
#define MB_OK 0x00000000u
#define MB_ICONHAND 0x00000010u
#define MB_ICONEXCLAMATION 0x00000030u
#define IDOK 1
int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type);
// Ends the message loop: recorded (winuser_test_config.h) for the loop to read.
void PostQuitMessage(int exitCode);

// --- window styles and placement ---
#define GWL_STYLE (-16)
#define GWL_EXSTYLE (-20)
#define GCL_HCURSOR (-12)
#define WS_POPUP 0x80000000u
#define WS_CHILD 0x40000000u
#define WS_VISIBLE 0x10000000u
#define WS_CAPTION 0x00C00000u
#define WS_SYSMENU 0x00080000u
#define WS_THICKFRAME 0x00040000u
#define WS_MINIMIZEBOX 0x00020000u
#define WS_EX_TOPMOST 0x00000008u
#define WS_EX_APPWINDOW 0x00040000u
#define SW_HIDE 0
#define SW_SHOW 5
#define SW_MINIMIZE 6
#define SWP_NOSIZE 0x0001u
#define SWP_NOMOVE 0x0002u
#define SWP_NOZORDER 0x0004u
#define SWP_NOACTIVATE 0x0010u

LONG GetWindowLongA(HWND window, int index);
LONG SetWindowLongA(HWND window, int index, LONG value);  // the previous value
DWORD SetClassLongA(HWND window, int index, LONG value);
BOOL IsWindow(HWND window);
BOOL GetWindowRect(HWND window, RECT* out);
BOOL GetClientRect(HWND window, RECT* out);
BOOL MoveWindow(HWND window, int x, int y, int width, int height, BOOL repaint);
BOOL SetWindowPos(HWND window, HWND after, int x, int y, int width, int height, UINT flags);
BOOL ShowWindow(HWND window, int command);  // whether it was visible before
HWND SetParent(HWND window, HWND parent);   // the previous parent
HWND GetParent(HWND window);
HWND GetForegroundWindow();
HWND SetActiveWindow(HWND window);
BOOL InvalidateRect(HWND window, const RECT* rect, BOOL erase);

// --- monitors ---
#define MONITOR_DEFAULTTONULL 0u
#define MONITOR_DEFAULTTOPRIMARY 1u
#define MONITOR_DEFAULTTONEAREST 2u
#define MONITORINFOF_PRIMARY 1u
struct MONITORINFO {
  DWORD cbSize;
  RECT rcMonitor;
  RECT rcWork;
  DWORD dwFlags;
};
HMONITOR MonitorFromRect(const RECT* rect, DWORD flags);
BOOL GetMonitorInfoA(HMONITOR monitor, MONITORINFO* info);

// --- system metrics ---
#define SM_CXSCREEN 0
#define SM_CYSCREEN 1
#define SM_CYCAPTION 4
#define SM_CXFRAME 32
#define SM_CYFRAME 33
#define SM_CXEDGE 45
#define SM_CYEDGE 46
int GetSystemMetrics(int index);


// --- the mouse cursor ---
HCURSOR SetCursor(HCURSOR cursor);  // the previous cursor
BOOL GetCursorPos(POINT* out);
BOOL SetCursorPos(int x, int y);

// --- clipboard (text only; the headless desktop keeps one text per process) ---
#define CF_TEXT 1
BOOL OpenClipboard(HWND owner);  // FALSE while it is open already
BOOL CloseClipboard();
// The clipboard's text as zero-terminated bytes, valid until CloseClipboard; null when
// the clipboard is not open or holds no text of that format. Stands in for the data
// handle and its global-memory lock.
LPCSTR QoGetClipboardText(UINT format);
