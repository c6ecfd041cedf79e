// Internals of the window stand-in shared by its source files: the window table, the
// per-thread queues, timers, input state. One lock guards it all (the cursor thread
// reads the mouse while the GUI thread works); window procedures and the backend are
// always called with the lock released. Not for engine code.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/win32/winuser.h"
#include "platform/win32/winuser_test_config.h"

struct TQoWindowClass {
  std::string name;  // UTF-8
  UINT style = 0;
  WNDPROC proc = nullptr;
  int wndExtra = 0;
  HINSTANCE instance = nullptr;
  HICON icon = nullptr;
  HCURSOR cursor = nullptr;
  HBRUSH brush = nullptr;
  bool unicode = false;
};

struct TQoWindow {
  RECT rect{};        // screen coordinates
  RECT restoreRect{};  // the rectangle before minimising
  LONG style = 0;
  LONG exStyle = 0;
  LONG_PTR classCursor = 0;
  HWND parent = nullptr;
  bool visible = false;
  bool iconic = false;
  bool foreign = false;
  bool unicode = false;
  bool dirty = false;  // needs WM_PAINT
  bool destroying = false;
  WNDPROC proc = nullptr;
  std::vector<uint8_t> extra;  // the class's window words
  LONG_PTR userData = 0;
  LONG_PTR id = 0;
  HINSTANCE instance = nullptr;
  std::string className;
  std::string title;  // UTF-8
  DWORD thread = 0;
  std::map<UINT, UINT> sysMenu;  // command -> MF_ state
};

// How TranslateMessage finds characters for a key message.
enum class TQoKeyText { kLayout, kControlOnly };

struct TQoQueuedMessage {
  MSG msg{};
  // Input: the key (VK_ code, also mouse buttons) whose state changes when the thread
  // takes the message, -1 for none.
  int stateKey = -1;
  bool stateDown = false;
  TQoKeyText keyText = TQoKeyText::kLayout;
  bool utf8Byte = false;  // one byte of a character already split for an 8-bit reader
};

struct TQoSentMessage {
  HWND window = nullptr;
  UINT message = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
  LRESULT result = 0;
  bool done = false;
  DWORD sender = 0;  // the thread waiting for the result, 0 for none
};

struct TQoThreadQueue {
  std::deque<TQoQueuedMessage> posted;
  std::deque<std::shared_ptr<TQoSentMessage>> sent;
  bool quit = false;
  int quitCode = 0;
  bool wake = false;  // something arrived since the queue was last looked at
  std::condition_variable changed;
  // The last key message taken, for TranslateMessage.
  MSG lastKey{};
  TQoKeyText lastKeyText = TQoKeyText::kLayout;
};

struct TQoTimer {
  HWND window = nullptr;
  UINT_PTR id = 0;
  UINT ms = 0;
  TIMERPROC proc = nullptr;
  DWORD due = 0;
  DWORD thread = 0;
};

struct TQoTracking {
  HWND window = nullptr;
  bool hover = false;
  bool leave = false;
  DWORD hoverTime = 400;
  DWORD since = 0;
  POINT anchor{};  // screen
};

struct TWinUserState {
  std::mutex mutex;
  TQoDesktopProfile profile;
  std::map<HWND, TQoWindow> windows;
  std::vector<HWND> zorder;  // every window, front first; siblings share a parent
  std::map<std::string, std::shared_ptr<TQoWindowClass>> classes;
  uintptr_t nextWindow = 0x1000;
  HWND foreground = nullptr;
  HWND active = nullptr;
  HWND focus = nullptr;
  HWND capture = nullptr;
  HCURSOR cursor = nullptr;
  std::vector<TQoMessageBox> boxes;
  bool quit = false;
  int invalidates = 0;
  std::map<DWORD, std::unique_ptr<TQoThreadQueue>> queues;
  std::vector<TQoTimer> timers;
  UINT_PTR nextTimerId = 0x7000;
  TQoTracking tracking;
  uint8_t keys[256] = {};       // as of the last input message taken: 0x80 down, 1 toggled
  uint8_t asyncKeys[256] = {};  // right now
  std::vector<TQoForeignMessage> foreignMessages;
};

TWinUserState& QoWinUserState();
// The short form the stand-in's own files use.
inline TWinUserState& State() { return QoWinUserState(); }
// Lock held for all of these.
TQoWindow* QoFindWindow(TWinUserState& s, HWND window);
TQoThreadQueue& QoQueueOf(TWinUserState& s, DWORD thread);
// Posts to the window's thread (a null window: the calling thread); false for an unknown
// window. A foreign window records the message.
bool QoPostLocked(TWinUserState& s, HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                  int stateKey = -1, bool stateDown = false,
                  TQoKeyText keyText = TQoKeyText::kLayout);
// Queues a message that the system sends: the window's procedure gets it during its
// thread's next peek, get or wait, and nobody waits for the result.
void QoSendLaterLocked(TWinUserState& s, HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// The frame around a window's client area by its styles (left, top, right, bottom).
RECT QoFrameLocked(const TWinUserState& s, DWORD style, DWORD exStyle);
// The client area in screen coordinates.
RECT QoClientRectLocked(const TWinUserState& s, const TQoWindow& w);
POINT QoClientOrigin(const TWinUserState& s, const TQoWindow& w);
// SetWindowPos's flag for a change of the minimised state (WM_SIZE follows).
constexpr UINT kQoSwpStateChanged = 0x8000u;
// MK_ flags from the current (asynchronous) button and key state.
WPARAM QoMouseKeyFlags(const TWinUserState& s);
// Records a key's new state in the asynchronous table (Shift, Ctrl and Alt sides also set
// the plain key).
void QoSetKeyState(uint8_t* keys, int virtualKey, bool down);

std::shared_ptr<TQoWindowClass> QoFindClass(TWinUserState& s, const std::string& name);
// Places a window at the front of its siblings (behind topmost ones unless it is one).
void QoZInsertLocked(TWinUserState& s, HWND window);
// The top-level window a window belongs to (itself when top-level).
HWND QoRootLocked(TWinUserState& s, HWND window);

// Lets the backend pump, runs queued sent messages of the calling thread, posts due
// hover messages. Lock not held.
void QoServiceThread();
// Forgets the clipboard's contents and opener.
void QoClipboardReset();
// The mouse moved to a screen point over `window` (null: no window of ours): leave and
// hover tracking. Lock held.
void QoTrackMouseLocked(TWinUserState& s, HWND window, POINT screen);
