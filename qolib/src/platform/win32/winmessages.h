// Stand-in: window messages and the per-thread message queue, our own declarations.
// Each thread has a queue. Posted messages come out in order; a thread's WM_QUIT
// (PostQuitMessage) comes out once nothing else is posted; then WM_PAINT for a marked
// window, then WM_TIMER for a due timer, as Win32 orders them. A message sent to a
// window of the calling thread runs its procedure at once; sent from another thread, it
// runs when the owner next peeks or gets a message, and the sender waits for its result.
// Retrieving a message also lets the window backend turn waiting system events into
// messages (winbackend.h).
#pragma once

#include "platform/win32/wintypes.h"

// --- messages ---
#define WM_NULL 0x0000u
#define WM_CREATE 0x0001u
#define WM_DESTROY 0x0002u
#define WM_MOVE 0x0003u
#define WM_SIZE 0x0005u
#define WM_ACTIVATE 0x0006u
#define WM_SETFOCUS 0x0007u
#define WM_KILLFOCUS 0x0008u
#define WM_SETTEXT 0x000Cu
#define WM_PAINT 0x000Fu
#define WM_CLOSE 0x0010u
#define WM_QUIT 0x0012u
#define WM_ERASEBKGND 0x0014u
#define WM_SHOWWINDOW 0x0018u
#define WM_ACTIVATEAPP 0x001Cu
#define WM_SETCURSOR 0x0020u
#define WM_MOUSEACTIVATE 0x0021u
#define WM_GETMINMAXINFO 0x0024u
#define WM_WINDOWPOSCHANGING 0x0046u
#define WM_WINDOWPOSCHANGED 0x0047u
#define WM_DISPLAYCHANGE 0x007Eu
#define WM_NCCREATE 0x0081u
#define WM_NCDESTROY 0x0082u
#define WM_NCHITTEST 0x0084u
#define WM_KEYFIRST 0x0100u
#define WM_KEYDOWN 0x0100u
#define WM_KEYUP 0x0101u
#define WM_CHAR 0x0102u
#define WM_DEADCHAR 0x0103u
#define WM_SYSKEYDOWN 0x0104u
#define WM_SYSKEYUP 0x0105u
#define WM_SYSCHAR 0x0106u
#define WM_KEYLAST 0x0109u
#define WM_SYSCOMMAND 0x0112u
#define WM_TIMER 0x0113u
#define WM_INITMENUPOPUP 0x0117u
#define WM_MOUSEFIRST 0x0200u
#define WM_MOUSEMOVE 0x0200u
#define WM_LBUTTONDOWN 0x0201u
#define WM_LBUTTONUP 0x0202u
#define WM_LBUTTONDBLCLK 0x0203u
#define WM_RBUTTONDOWN 0x0204u
#define WM_RBUTTONUP 0x0205u
#define WM_RBUTTONDBLCLK 0x0206u
#define WM_MBUTTONDOWN 0x0207u
#define WM_MBUTTONUP 0x0208u
#define WM_MBUTTONDBLCLK 0x0209u
#define WM_MOUSEWHEEL 0x020Au
#define WM_XBUTTONDOWN 0x020Bu
#define WM_XBUTTONUP 0x020Cu
#define WM_XBUTTONDBLCLK 0x020Du
#define WM_MOUSELAST 0x020Du
#define WM_CAPTURECHANGED 0x0215u
#define WM_MOUSEHOVER 0x02A1u
#define WM_MOUSELEAVE 0x02A3u
#define WM_USER 0x0400u

// Non-client hit-test results (WM_NCHITTEST).
#define HTERROR (-2)
#define HTTRANSPARENT (-1)
#define HTNOWHERE 0
#define HTCLIENT 1
#define HTCAPTION 2
#define HTSYSMENU 3
#define HTGROWBOX 4
#define HTSIZE 4
#define HTMENU 5
#define HTHSCROLL 6
#define HTVSCROLL 7
#define HTMINBUTTON 8
#define HTMAXBUTTON 9
#define HTLEFT 10
#define HTRIGHT 11
#define HTTOP 12
#define HTTOPLEFT 13
#define HTTOPRIGHT 14
#define HTBOTTOM 15
#define HTBOTTOMLEFT 16
#define HTBOTTOMRIGHT 17
#define HTBORDER 18

// WM_MOUSEACTIVATE results.
#define MA_ACTIVATE 1
#define MA_ACTIVATEANDEAT 2
#define MA_NOACTIVATE 3
// WM_ACTIVATE states.
#define WA_INACTIVE 0
#define WA_ACTIVE 1
#define WA_CLICKACTIVE 2

#define MAKEWPARAM(lo, hi) ((WPARAM)(DWORD)MAKELONG(lo, hi))
#define MAKELPARAM(lo, hi) ((LPARAM)(DWORD)MAKELONG(lo, hi))
#define MAKELRESULT(lo, hi) ((LRESULT)(DWORD)MAKELONG(lo, hi))
// Signed client coordinates of a mouse message.
#define GET_X_LPARAM(lp) ((int)(SHORT)LOWORD(lp))
#define GET_Y_LPARAM(lp) ((int)(SHORT)HIWORD(lp))

struct MSG {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  DWORD time;  // timeGetTime when posted
  POINT pt;    // the mouse position (screen) when posted
};
typedef MSG* LPMSG;

// --- the queue ---
#define PM_NOREMOVE 0x0000u
#define PM_REMOVE 0x0001u
#define PM_NOYIELD 0x0002u

// window: null for any message of the thread, (HWND)-1 for thread messages only, else
// that window and its children. min..max filters the message number (0, 0: all).
BOOL PeekMessageA(MSG* msg, HWND window, UINT min, UINT max, UINT remove);
BOOL PeekMessageW(MSG* msg, HWND window, UINT min, UINT max, UINT remove);
// Waits for a message: FALSE for WM_QUIT, -1 for a bad window, TRUE otherwise.
BOOL GetMessageA(MSG* msg, HWND window, UINT min, UINT max);
BOOL GetMessageW(MSG* msg, HWND window, UINT min, UINT max);
// WM_KEYDOWN/WM_SYSKEYDOWN of a key that types a character puts WM_CHAR/WM_SYSCHAR next
// in the queue, from the key code by the US layout (letters by Shift and Caps Lock,
// digits, space, keypad and punctuation keys; Enter, Tab, Backspace, Escape; Ctrl with a
// letter gives its control code). A backend that posts typed text itself (SDL) marks its
// key messages so that they give only the control characters. TRUE when one was posted.
BOOL TranslateMessage(const MSG* msg);
// Runs the window procedure; WM_TIMER with a timer procedure runs that instead.
LRESULT DispatchMessageA(const MSG* msg);
LRESULT DispatchMessageW(const MSG* msg);
// FALSE with ERROR_INVALID_WINDOW_HANDLE for an unknown window. A null window posts to
// the calling thread's queue. A foreign window records the message.
BOOL PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
BOOL PostMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
BOOL PostThreadMessageA(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam);
BOOL PostThreadMessageW(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam);
// 0 for an unknown window (or a foreign one, which records the message).
LRESULT SendMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT SendMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Puts WM_QUIT (wParam: the code) in the calling thread's queue; also recorded for tests.
void PostQuitMessage(int exitCode);

// --- timers ---
typedef void (*TIMERPROC)(HWND window, UINT message, UINT_PTR id, DWORD time);
// A window timer (window, id) posts WM_TIMER every ms milliseconds (at least 1) while
// the queue is otherwise empty; setting an existing one restarts it. Without a window a
// new id is chosen and returned. 0 for an unknown window.
UINT_PTR SetTimer(HWND window, UINT_PTR id, UINT ms, TIMERPROC proc);
BOOL KillTimer(HWND window, UINT_PTR id);

// --- waiting ---
#define QS_KEY 0x0001u
#define QS_MOUSEMOVE 0x0002u
#define QS_MOUSEBUTTON 0x0004u
#define QS_POSTMESSAGE 0x0008u
#define QS_TIMER 0x0010u
#define QS_PAINT 0x0020u
#define QS_SENDMESSAGE 0x0040u
#define QS_HOTKEY 0x0080u
#define QS_INPUT 0x0407u
#define QS_ALLEVENTS 0x04BFu
#define QS_ALLINPUT 0x04FFu
// Waits up to ms milliseconds for one of the handles (all of them with waitAll) or for a
// message in the calling thread's queue that arrived since it was last looked at.
// WAIT_OBJECT_0 + i for handle i, WAIT_OBJECT_0 + count for a message, WAIT_TIMEOUT.
// Any message wakes the wait, whatever the wake mask: a poll loop that waits with an
// empty mask still answers input at once.
DWORD MsgWaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD ms,
                                DWORD wakeMask);

// --- threads ---
// A small number that names the calling thread for PostThreadMessage.
DWORD GetCurrentThreadId();
