// Stand-in: the Win32 window, desktop and message-box calls the engine makes, our own
// declarations. Windows are entries of a process-wide table (class, styles, rectangle,
// parent, visibility, z-order, window words); each window belongs to the thread that
// made it, and its messages go to that thread's queue (winmessages.h). Input, capture
// and key state are in wininput.h, the clipboard in winclipboard.h.
//
// Monitors, system metrics and the mouse position answer from the desktop profile (the
// screen's colours and size that a device context reports come from the adapter
// profile, platform/ddraw/desktop.h). Message boxes are recorded and answered at once:
// nothing here ever waits for a user. A window backend (winbackend.h: headless by
// default, SDL for a game's real window) mirrors top-level windows on the system.
//
// Foreign windows (another toolkit's, registered with QoRegisterForeignWindow) are in
// the table so that they can be parents and hosts, but are never destroyed here and
// their words are never written.
// Test configuration: winuser_test_config.h.
#pragma once

#include "platform/win32/handleapi.h"  // GetLastError
#include "platform/win32/wintypes.h"
#include "platform/win32/winmessages.h"
#include "platform/win32/wininput.h"
#include "platform/win32/winclipboard.h"

typedef struct HMONITOR__* HMONITOR;

#define MAKEINTRESOURCEA(i) ((LPCSTR)(uintptr_t)(WORD)(i))
#define MAKEINTRESOURCEW(i) ((LPCWSTR)(uintptr_t)(WORD)(i))

// --- message boxes ---
#define MB_OK 0x00000000u
#define MB_ICONHAND 0x00000010u
#define MB_ICONEXCLAMATION 0x00000030u
#define IDOK 1
int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type);

// --- window classes ---
#define CS_VREDRAW 0x0001u
#define CS_HREDRAW 0x0002u
#define CS_DBLCLKS 0x0008u

typedef LRESULT (*WNDPROC)(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

struct WNDCLASSEXA {
  UINT cbSize;
  UINT style;
  WNDPROC lpfnWndProc;
  int cbClsExtra;
  int cbWndExtra;  // bytes of window words; a pointer in word 0 needs sizeof(LONG_PTR)
  HINSTANCE hInstance;
  HICON hIcon;
  HCURSOR hCursor;
  HBRUSH hbrBackground;
  LPCSTR lpszMenuName;
  LPCSTR lpszClassName;
  HICON hIconSm;
};
struct WNDCLASSEXW {
  UINT cbSize;
  UINT style;
  WNDPROC lpfnWndProc;
  int cbClsExtra;
  int cbWndExtra;
  HINSTANCE hInstance;
  HICON hIcon;
  HCURSOR hCursor;
  HBRUSH hbrBackground;
  LPCWSTR lpszMenuName;
  LPCWSTR lpszClassName;
  HICON hIconSm;
};

// 0 with ERROR_CLASS_ALREADY_EXISTS when the name is taken, ERROR_INVALID_PARAMETER
// without a name or window procedure.
ATOM RegisterClassExA(const WNDCLASSEXA* wc);
ATOM RegisterClassExW(const WNDCLASSEXW* wc);
BOOL UnregisterClassA(LPCSTR name, HINSTANCE instance);

#define IDC_ARROW MAKEINTRESOURCEA(32512)
#define IDI_APPLICATION MAKEINTRESOURCEA(32512)
#define WHITE_BRUSH 0
#define BLACK_BRUSH 4
// Icons, cursors and stock objects are tokens: nothing draws them.
HICON LoadIconA(HINSTANCE instance, LPCSTR name);
HICON LoadIconW(HINSTANCE instance, LPCWSTR name);
HCURSOR LoadCursorA(HINSTANCE instance, LPCSTR name);
HCURSOR LoadCursorW(HINSTANCE instance, LPCWSTR name);
HGDIOBJ GetStockObject(int object);

// --- window styles ---
#define WS_OVERLAPPED 0x00000000u
#define WS_POPUP 0x80000000u
#define WS_CHILD 0x40000000u
#define WS_MINIMIZE 0x20000000u
#define WS_VISIBLE 0x10000000u
#define WS_DISABLED 0x08000000u
#define WS_CLIPSIBLINGS 0x04000000u
#define WS_CLIPCHILDREN 0x02000000u
#define WS_MAXIMIZE 0x01000000u
#define WS_CAPTION 0x00C00000u
#define WS_BORDER 0x00800000u
#define WS_DLGFRAME 0x00400000u
#define WS_SYSMENU 0x00080000u
#define WS_THICKFRAME 0x00040000u
#define WS_MINIMIZEBOX 0x00020000u
#define WS_MAXIMIZEBOX 0x00010000u
#define WS_OVERLAPPEDWINDOW \
  (WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX)
#define WS_EX_TOPMOST 0x00000008u
#define WS_EX_TOOLWINDOW 0x00000080u
#define WS_EX_WINDOWEDGE 0x00000100u
#define WS_EX_CLIENTEDGE 0x00000200u
#define WS_EX_APPWINDOW 0x00040000u
#define CW_USEDEFAULT ((int)0x80000000)

// --- creation and destruction ---
struct CREATESTRUCTA {
  LPVOID lpCreateParams;
  HINSTANCE hInstance;
  HMENU hMenu;
  HWND hwndParent;
  int cy;
  int cx;
  int y;
  int x;
  LONG style;
  LPCSTR lpszName;
  LPCSTR lpszClass;
  DWORD dwExStyle;
};

// Sends WM_NCCREATE and WM_CREATE (lParam: the CREATESTRUCTA; a -1 result from
// WM_CREATE, or FALSE from WM_NCCREATE, destroys the window and returns null), then
// WM_SHOWWINDOW and WM_SIZE when made visible. CW_USEDEFAULT places a top-level window
// at (0, 0) with half the primary monitor. Titles and names are UTF-8 in the A calls.
HWND CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR title, DWORD style, int x, int y,
                     int width, int height, HWND parent, HMENU menu, HINSTANCE instance,
                     LPVOID param);
HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR title, DWORD style, int x, int y,
                     int width, int height, HWND parent, HMENU menu, HINSTANCE instance,
                     LPVOID param);
// Sends WM_DESTROY to the window and its children, then WM_NCDESTROY; drops their
// timers, capture, focus and queued messages. FALSE for a foreign window.
BOOL DestroyWindow(HWND window);
BOOL IsWindow(HWND window);

// What a window procedure leaves to the system: WM_CLOSE destroys the window,
// WM_SYSCOMMAND SC_CLOSE sends WM_CLOSE, WM_PAINT validates, WM_NCHITTEST answers by
// position, WM_ERASEBKGND 1, WM_SETCURSOR and WM_MOUSEACTIVATE their defaults; 0 else.
LRESULT DefWindowProcA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT DefWindowProcW(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// --- window words ---
// Negative indices name fields; 0 and up index the class's cbWndExtra bytes (the
// call fails with ERROR_INVALID_INDEX when the value does not fit). Words of a foreign
// window are never written.
#define GWL_WNDPROC (-4)
#define GWLP_WNDPROC (-4)
#define GWLP_HINSTANCE (-6)
#define GWLP_HWNDPARENT (-8)
#define GWL_ID (-12)
#define GWLP_ID (-12)
#define GWL_STYLE (-16)
#define GWL_EXSTYLE (-20)
#define GWL_USERDATA (-21)
#define GWLP_USERDATA (-21)
#define GCL_HCURSOR (-12)
#define GCLP_HCURSOR (-12)

LONG GetWindowLongA(HWND window, int index);
LONG GetWindowLongW(HWND window, int index);
LONG SetWindowLongA(HWND window, int index, LONG value);  // the previous value
LONG SetWindowLongW(HWND window, int index, LONG value);
LONG_PTR GetWindowLongPtrA(HWND window, int index);
LONG_PTR GetWindowLongPtrW(HWND window, int index);
LONG_PTR SetWindowLongPtrA(HWND window, int index, LONG_PTR value);
LONG_PTR SetWindowLongPtrW(HWND window, int index, LONG_PTR value);
DWORD SetClassLongA(HWND window, int index, LONG value);
ULONG_PTR SetClassLongPtrA(HWND window, int index, LONG_PTR value);

BOOL SetWindowTextA(HWND window, LPCSTR text);
BOOL SetWindowTextW(HWND window, LPCWSTR text);
int GetWindowTextA(HWND window, LPSTR out, int size);

// --- placement and state ---
#define SW_HIDE 0
#define SW_SHOWNORMAL 1
#define SW_NORMAL 1
#define SW_SHOWMINIMIZED 2
#define SW_SHOWMAXIMIZED 3
#define SW_MAXIMIZE 3
#define SW_SHOWNOACTIVATE 4
#define SW_SHOW 5
#define SW_MINIMIZE 6
#define SW_SHOWMINNOACTIVE 7
#define SW_SHOWNA 8
#define SW_RESTORE 9
#define SW_SHOWDEFAULT 10
#define SWP_NOSIZE 0x0001u
#define SWP_NOMOVE 0x0002u
#define SWP_NOZORDER 0x0004u
#define SWP_NOREDRAW 0x0008u
#define SWP_NOACTIVATE 0x0010u
#define SWP_FRAMECHANGED 0x0020u
#define SWP_SHOWWINDOW 0x0040u
#define SWP_HIDEWINDOW 0x0080u
#define SWP_NOOWNERZORDER 0x0200u
#define HWND_TOP ((HWND)0)
#define HWND_BOTTOM ((HWND)1)
#define HWND_TOPMOST ((HWND)(intptr_t)-1)
#define HWND_NOTOPMOST ((HWND)(intptr_t)-2)
#define SIZE_RESTORED 0
#define SIZE_MINIMIZED 1
#define SIZE_MAXIMIZED 2

// WM_WINDOWPOSCHANGING's lParam: a procedure may change the position and size.
struct WINDOWPOS {
  HWND hwnd;
  HWND hwndInsertAfter;
  int x;
  int y;
  int cx;
  int cy;
  UINT flags;
};

BOOL GetWindowRect(HWND window, RECT* out);  // screen coordinates
BOOL GetClientRect(HWND window, RECT* out);  // (0, 0, width, height)
BOOL ClientToScreen(HWND window, POINT* point);
BOOL ScreenToClient(HWND window, POINT* point);
// The outer rectangle for a client rectangle: caption, frame and edges from the
// system metrics by style.
BOOL AdjustWindowRectEx(RECT* rect, DWORD style, BOOL menu, DWORD exStyle);
// Move and size: WM_WINDOWPOSCHANGING (the procedure may change the values), then
// WM_WINDOWPOSCHANGED, WM_MOVE and WM_SIZE as things changed. Z-order: after a window,
// HWND_TOP, HWND_BOTTOM, HWND_TOPMOST (also sets WS_EX_TOPMOST) or HWND_NOTOPMOST.
BOOL SetWindowPos(HWND window, HWND after, int x, int y, int width, int height, UINT flags);
BOOL MoveWindow(HWND window, int x, int y, int width, int height, BOOL repaint);
// Whether it was visible before. SW_MINIMIZE sends WM_SIZE SIZE_MINIMIZED and makes the
// window iconic; SW_RESTORE and SW_SHOWNORMAL restore it (WM_SIZE SIZE_RESTORED).
BOOL ShowWindow(HWND window, int command);
BOOL IsWindowVisible(HWND window);  // the window and all its parents are visible
BOOL IsIconic(HWND window);
HWND SetParent(HWND window, HWND parent);  // the previous parent
HWND GetParent(HWND window);
#define GA_PARENT 1u
#define GA_ROOT 2u
#define GA_ROOTOWNER 3u
HWND GetAncestor(HWND window, UINT flags);
// A top-level window by class and/or title (null: any); null when none.
HWND FindWindowA(LPCSTR className, LPCSTR title);

// --- z-order, foreground, activation and focus ---
#define GW_HWNDFIRST 0u
#define GW_HWNDLAST 1u
#define GW_HWNDNEXT 2u
#define GW_HWNDPREV 3u
#define GW_OWNER 4u
#define GW_CHILD 5u
// Top-level windows are in one z-order, topmost ones first; children in their parent's.
HWND GetWindow(HWND window, UINT command);
HWND GetTopWindow(HWND window);  // null: the first top-level window
BOOL BringWindowToTop(HWND window);
// Activates the window's top-level window and brings it to the top; when the
// foreground was another program's, the process's windows get WM_ACTIVATEAPP TRUE.
BOOL SetForegroundWindow(HWND window);
HWND GetForegroundWindow();
HWND SetActiveWindow(HWND window);  // the previously active window
HWND GetActiveWindow();
// WM_KILLFOCUS to the old, WM_SETFOCUS to the new window; the previous focus.
HWND SetFocus(HWND window);
HWND GetFocus();

// --- painting ---
struct PAINTSTRUCT {
  HDC hdc;
  BOOL fErase;
  RECT rcPaint;
  BOOL fRestore;
  BOOL fIncUpdate;
  BYTE rgbReserved[32];
};
// Marks the window for WM_PAINT (delivered when its thread's queue has nothing else);
// a null window marks every window of the thread.
BOOL InvalidateRect(HWND window, const RECT* rect, BOOL erase);
BOOL ValidateRect(HWND window, const RECT* rect);
BOOL UpdateWindow(HWND window);  // sends WM_PAINT at once when marked
HDC BeginPaint(HWND window, PAINTSTRUCT* paint);  // validates; a token device context
BOOL EndPaint(HWND window, const PAINTSTRUCT* paint);

// --- menus (only the system menu's item states) ---
#define MF_BYCOMMAND 0x0000u
#define MF_ENABLED 0x0000u
#define MF_GRAYED 0x0001u
#define MF_DISABLED 0x0002u
#define MF_BYPOSITION 0x0400u
#define SC_SIZE 0xF000u
#define SC_MOVE 0xF010u
#define SC_MINIMIZE 0xF020u
#define SC_MAXIMIZE 0xF030u
#define SC_CLOSE 0xF060u
#define SC_RESTORE 0xF120u
HMENU GetSystemMenu(HWND window, BOOL revert);
// The previous state (MF_ENABLED/MF_GRAYED/MF_DISABLED), or -1 when there is no such
// item. The system menu has, by position: restore, move, size, minimise, maximise, close.
int EnableMenuItem(HMENU menu, UINT item, UINT enable);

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
#define SM_CXSIZEFRAME SM_CXFRAME
#define SM_CYSIZEFRAME SM_CYFRAME
int GetSystemMetrics(int index);

// --- the mouse cursor ---
HCURSOR SetCursor(HCURSOR cursor);  // the previous cursor
BOOL GetCursorPos(POINT* out);
// Moves the mouse (the window backend warps the system pointer).
BOOL SetCursorPos(int x, int y);

// --- stand-in extensions ---
// Enters another toolkit's window (e.g. the editor's canvas) into the table, so that it
// can be a parent or host: visible, top-level, owned by the calling thread, with that
// screen rectangle. It is never destroyed or written to here; messages sent to it are
// recorded (winuser_test_config.h).
HWND QoRegisterForeignWindow(const RECT& rect);
// Forgets a foreign window (its toolkit destroyed it).
void QoUnregisterForeignWindow(HWND window);
