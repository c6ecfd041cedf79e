// Window creation and destruction, window words and titles, foreign windows.
#include <algorithm>
#include <cstring>

#include "platform/win32/handleapi.h"
#include "platform/win32/utf16.h"
#include "platform/win32/winbackend.h"
#include "platform/win32/winuserstate.h"

namespace {


// Handles only count up, in steps of 0x10 (0x1000, 0x1010, ...), so the handle of a destroyed
// window fails the lookup instead of naming a newer window. Lock held.
HWND NewHandle(TWinUserState& s) {
  HWND window = reinterpret_cast<HWND>(s.nextWindow);
  s.nextWindow += 0x10;
  return window;
}

void DefaultSystemMenu(TQoWindow& w) {
  for (UINT command : {SC_RESTORE, SC_MOVE, SC_SIZE, SC_MINIMIZE, SC_MAXIMIZE, SC_CLOSE})
    w.sysMenu[command] = MF_ENABLED;
}

// Shared by the A and W forms; both texts arrive as UTF-8. The window is entered in the table
// under the lock, and the backend and the window procedure are called after its release, because a
// procedure may call back into functions that take the same non-recursive mutex.
HWND Create(DWORD exStyle, const std::string& className, const std::string& title, DWORD style,
            int x, int y, int width, int height, HWND parent, HMENU menu, HINSTANCE instance,
            LPVOID param, bool unicode) {
  TWinUserState& s = State();
  HWND window = nullptr;
  RECT rect{};
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    std::shared_ptr<TQoWindowClass> cls = QoFindClass(s, className);
    if (!cls) {
      SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
      return nullptr;
    }
    TQoWindow* p = parent ? QoFindWindow(s, parent) : nullptr;
    // A child must have a parent. A window without WS_CHILD may name one too; it is stored, but
    // the position stays in screen coordinates.
    if ((parent && !p) || ((style & WS_CHILD) && !p)) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return nullptr;
    }
    const RECT primary = s.profile.monitors.empty() ? RECT{0, 0, 640, 480} : s.profile.monitors[0];
    // A default x discards the caller's y as well, and a default width discards the height. On a
    // 1280x1024 primary monitor the default size is 640x512.
    if (x == CW_USEDEFAULT) x = y = 0;
    if (width == CW_USEDEFAULT) {
      width = (primary.right - primary.left) / 2;
      height = (primary.bottom - primary.top) / 2;
    }
    POINT origin{0, 0};
    if (p && (style & WS_CHILD)) origin = QoClientOrigin(s, *p);
    // The table holds screen coordinates: a child at (10, 20) in a parent whose client area starts
    // at (100, 50) is stored at (110, 70). Negative sizes become 0.
    rect = RECT{origin.x + x, origin.y + y, origin.x + x + std::max(0, width), origin.y + y + std::max(0, height)};
    window = NewHandle(s);
    TQoWindow& w = s.windows[window];
    w.rect = rect;
    w.style = LONG(style);
    w.exStyle = LONG(exStyle);
    w.parent = parent;
    w.proc = cls->proc;
    w.extra.assign(size_t(cls->wndExtra), 0);
    w.instance = instance;
    w.className = cls->name;
    w.title = title;
    w.unicode = unicode;
    w.thread = GetCurrentThreadId();
    // For a child the menu argument carries the control id instead of a menu.
    w.id = (style & WS_CHILD) ? LONG_PTR(reinterpret_cast<uintptr_t>(menu)) : 0;
    w.dirty = true;
    DefaultSystemMenu(w);
    QoZInsertLocked(s, window);
  }
  // The backend hears of the window before its procedure runs, since the procedure may already
  // make calls that notify the backend about it, such as SetWindowTextA.
  QoWin32Backend()->Created(window);
  // Holds the caller's own x and y, not the screen position. It points into this call's strings
  // and lives on the stack, so a procedure must not keep the pointer past the create messages.
  CREATESTRUCTA cs{param, instance, menu, parent, height, width, y, x, LONG(style), title.c_str(),
                   className.c_str(), exStyle};
  LPARAM lp = reinterpret_cast<LPARAM>(&cs);
  // A zero from WM_NCCREATE skips WM_CREATE. Either refusal still goes through the full
  // DestroyWindow, so the procedure sees the destroy messages; the error is set afterwards so that
  // nothing in the teardown overwrites it.
  if (!SendMessageA(window, WM_NCCREATE, 0, lp) || SendMessageA(window, WM_CREATE, 0, lp) == -1) {
    DestroyWindow(window);
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // The procedure may have destroyed its own window while handling the create messages.
  if (!IsWindow(window)) return nullptr;
  SendMessageA(window, WM_SIZE, SIZE_RESTORED, MAKELPARAM(rect.right - rect.left, rect.bottom - rect.top));
  SendMessageA(window, WM_MOVE, 0, MAKELPARAM(x, y));
  // The table entry starts with visible false even when the style has WS_VISIBLE; showing is left
  // to ShowWindow, after the size and move messages.
  if (style & WS_VISIBLE) ShowWindow(window, SW_SHOW);
  return window;
}

// The window and everything under it (parents before children).
std::vector<HWND> Family(TWinUserState& s, HWND window) {
  std::vector<HWND> family{window};
  // The list grows while it is scanned, hence the index instead of an iterator. For A with
  // children B and C, and D under B, the result is A, B, C, D when handles were given in that
  // order. The search for duplicates also ends the loop if parents form a cycle. The parent field
  // decides, so owned windows without WS_CHILD are included.
  for (size_t i = 0; i < family.size(); ++i)
    for (const auto& [hwnd, w] : s.windows)
      if (w.parent == family[i] && std::find(family.begin(), family.end(), hwnd) == family.end())
        family.push_back(hwnd);
  return family;
}

// Drops windows from the table with everything that refers to them. Lock held.
void Forget(TWinUserState& s, const std::vector<HWND>& gone) {
  // Null never counts as gone, so messages posted to a thread without a window stay queued.
  auto isGone = [&](HWND h) { return h && std::find(gone.begin(), gone.end(), h) != gone.end(); };
  // TQoWindow pointers to these windows are invalid from here on.
  for (HWND h : gone) s.windows.erase(h);
  s.zorder.erase(std::remove_if(s.zorder.begin(), s.zorder.end(), isGone), s.zorder.end());
  s.timers.erase(std::remove_if(s.timers.begin(), s.timers.end(), [&](const TQoTimer& t) { return isGone(t.window); }),
                 s.timers.end());
  for (auto& [thread, q] : s.queues)
    q->posted.erase(std::remove_if(q->posted.begin(), q->posted.end(),
                                   [&](const TQoQueuedMessage& m) { return isGone(m.msg.hwnd); }),
                    q->posted.end());
  if (isGone(s.foreground)) s.foreground = nullptr;
  if (isGone(s.active)) s.active = nullptr;
  if (isGone(s.focus)) s.focus = nullptr;
  if (isGone(s.capture)) s.capture = nullptr;
  if (isGone(s.tracking.window)) s.tracking = TQoTracking();
}

// A window word: negative indices are fields, others bytes of the extra memory.
bool ReadWord(const TQoWindow& w, int index, size_t bytes, LONG_PTR* out) {
  // Fields ignore the byte count and come back at full width; the LONG forms cut the value down
  // themselves.
  switch (index) {
    case GWL_STYLE: *out = w.style; return true;
    case GWL_EXSTYLE: *out = w.exStyle; return true;
    case GWLP_WNDPROC: *out = reinterpret_cast<LONG_PTR>(w.proc); return true;
    case GWLP_HINSTANCE: *out = reinterpret_cast<LONG_PTR>(w.instance); return true;
    case GWLP_HWNDPARENT: *out = reinterpret_cast<LONG_PTR>(w.parent); return true;
    case GWLP_ID: *out = w.id; return true;
    case GWLP_USERDATA: *out = w.userData; return true;
    default: break;
  }
  // Testing for a negative index first keeps the cast to size_t meaningful. With 8 extra bytes,
  // index 4 works for 4 bytes but fails for 8, as 4 + 8 exceeds 8.
  if (index < 0 || size_t(index) + bytes > w.extra.size()) return false;
  // memcpy, because an index need not be aligned. The 32-bit value is sign-extended into the
  // result.
  if (bytes == sizeof(int32_t)) {
    int32_t v;
    std::memcpy(&v, &w.extra[size_t(index)], sizeof v);
    *out = v;
  } else {
    std::memcpy(out, &w.extra[size_t(index)], sizeof *out);
  }
  return true;
}

// Counterpart of ReadWord, except that GWLP_HWNDPARENT is read-only here: it falls through to the
// range check, fails as a negative index, and SetWord reports ERROR_INVALID_INDEX.
bool WriteWord(TQoWindow& w, int index, size_t bytes, LONG_PTR value) {
  switch (index) {
    case GWL_STYLE:
      w.style = LONG(value);
      // Only setting the bit is carried over; clearing it leaves visible as it was.
      if (DWORD(value) & WS_VISIBLE) w.visible = true;
      return true;
    case GWL_EXSTYLE: w.exStyle = LONG(value); return true;
    case GWLP_WNDPROC: w.proc = reinterpret_cast<WNDPROC>(value); return true;
    case GWLP_HINSTANCE: w.instance = reinterpret_cast<HINSTANCE>(value); return true;
    case GWLP_ID: w.id = value; return true;
    case GWLP_USERDATA: w.userData = value; return true;
    default: break;
  }
  if (index < 0 || size_t(index) + bytes > w.extra.size()) return false;
  if (bytes == sizeof(int32_t)) {
    const int32_t v = int32_t(value);
    std::memcpy(&w.extra[size_t(index)], &v, sizeof v);
  } else {
    std::memcpy(&w.extra[size_t(index)], &value, sizeof value);
  }
  return true;
}

// A stored 0 and a failure both return 0, and success does not clear the last error. Foreign
// windows can be read, though SetWord refuses them.
LONG_PTR GetWord(HWND window, int index, size_t bytes) {
  TWinUserState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  TQoWindow* w = QoFindWindow(s, window);
  LONG_PTR value = 0;
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  if (!ReadWord(*w, index, bytes, &value)) {
    SetLastError(ERROR_INVALID_INDEX);
    return 0;
  }
  return value;
}

LONG_PTR SetWord(HWND window, int index, size_t bytes, LONG_PTR value) {
  TWinUserState& s = State();
  LONG_PTR old = 0;
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    TQoWindow* w = QoFindWindow(s, window);
    if (!w) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return 0;
    }
    if (w->foreign) {
      SetLastError(ERROR_ACCESS_DENIED);
      return 0;
    }
    // Reading the old value and writing the new one happen under one lock, so no other thread's
    // change can fall between them.
    if (!ReadWord(*w, index, bytes, &old) || !WriteWord(*w, index, bytes, value)) {
      SetLastError(ERROR_INVALID_INDEX);
      return 0;
    }
  }
  // Called with the lock released, as the backend requires. The other words are private to the
  // window and its procedure, so they send no notice.
  if (index == GWL_STYLE || index == GWL_EXSTYLE) QoWin32Backend()->Changed(window);
  return old;
}

}  // namespace

HWND CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR title, DWORD style, int x, int y,
                     int width, int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param) {
  if (!className) {
    SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
    return nullptr;
  }
  return Create(exStyle, className, title ? title : "", style, x, y, width, height, parent, menu,
                instance, param, false);
}

HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR title, DWORD style, int x, int y,
                     int width, int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param) {
  if (!className) {
    SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
    return nullptr;
  }
  return Create(exStyle, QoWideToUtf8(className), QoWideToUtf8(title), style, x, y, width, height,
                parent, menu, instance, param, true);
}

// Destroys the window with everything under it: marks the family under the lock, sends the
// messages without it, then removes the entries and tells the backend.
BOOL DestroyWindow(HWND window) {
  TWinUserState& s = State();
  std::vector<HWND> family;
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    TQoWindow* w = QoFindWindow(s, window);
    if (!w) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return FALSE;
    }
    // A procedure that calls DestroyWindow again from its WM_DESTROY handler is turned away here
    // instead of starting a second teardown.
    if (w->foreign || w->destroying) {
      SetLastError(ERROR_ACCESS_DENIED);
      return FALSE;
    }
    family = Family(s, window);
    // The whole family is checked before any window is marked, so a refused call changes nothing.
    for (HWND h : family)
      if (QoFindWindow(s, h)->foreign) {
        SetLastError(ERROR_ACCESS_DENIED);  // a foreign child stays with its toolkit
        return FALSE;
      }
    for (HWND h : family) QoFindWindow(s, h)->destroying = true;
  }
  // Parents get WM_DESTROY first, WM_NCDESTROY runs children first: for A with child B the order
  // is A, B, then B, A. The entries stay in the table throughout, so handlers can still use the
  // handles.
  for (HWND h : family) SendMessageA(h, WM_DESTROY, 0, 0);
  for (auto it = family.rbegin(); it != family.rend(); ++it) SendMessageA(*it, WM_NCDESTROY, 0, 0);
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    Forget(s, family);
  }
  // The entries are already gone, so the backend can use the handle only as a key to its own data.
  for (HWND h : family) QoWin32Backend()->Destroyed(h);
  return TRUE;
}

BOOL IsWindow(HWND window) {
  TWinUserState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  return QoFindWindow(s, window) ? TRUE : FALSE;
}

// Pointer-sized words such as GWLP_WNDPROC or GWLP_USERDATA are cut to a LONG here; the Ptr forms
// return them whole.
LONG GetWindowLongA(HWND window, int index) { return LONG(GetWord(window, index, sizeof(LONG))); }
LONG GetWindowLongW(HWND window, int index) { return GetWindowLongA(window, index); }
LONG SetWindowLongA(HWND window, int index, LONG value) {
  return LONG(SetWord(window, index, sizeof(LONG), value));
}
LONG SetWindowLongW(HWND window, int index, LONG value) { return SetWindowLongA(window, index, value); }
LONG_PTR GetWindowLongPtrA(HWND window, int index) { return GetWord(window, index, sizeof(LONG_PTR)); }
LONG_PTR GetWindowLongPtrW(HWND window, int index) { return GetWindowLongPtrA(window, index); }
LONG_PTR SetWindowLongPtrA(HWND window, int index, LONG_PTR value) {
  return SetWord(window, index, sizeof(LONG_PTR), value);
}
LONG_PTR SetWindowLongPtrW(HWND window, int index, LONG_PTR value) {
  return SetWindowLongPtrA(window, index, value);
}

DWORD SetClassLongA(HWND window, int index, LONG value) {
  return DWORD(SetClassLongPtrA(window, index, value));
}

// The cursor is kept per window, not in the shared class, so other windows of the same class keep
// theirs. Any other index returns 0 and sets no error.
ULONG_PTR SetClassLongPtrA(HWND window, int index, LONG_PTR value) {
  TWinUserState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  TQoWindow* w = QoFindWindow(s, window);
  if (!w || index != GCLP_HCURSOR) return 0;
  ULONG_PTR old = ULONG_PTR(w->classCursor);
  w->classCursor = value;
  return old;
}

BOOL SetWindowTextA(HWND window, LPCSTR text) {
  TWinUserState& s = State();
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    TQoWindow* w = QoFindWindow(s, window);
    if (!w || w->foreign) return FALSE;
    // Null text clears the title.
    w->title = text ? text : "";
  }
  QoWin32Backend()->Changed(window);
  return TRUE;
}

BOOL SetWindowTextW(HWND window, LPCWSTR text) {
  return SetWindowTextA(window, QoWideToUtf8(text).c_str());
}

// Returns the bytes copied without the NUL. With a usable buffer the output is terminated even
// when the window is unknown.
int GetWindowTextA(HWND window, LPSTR out, int size) {
  if (!out || size <= 0) return 0;
  TWinUserState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  TQoWindow* w = QoFindWindow(s, window);
  out[0] = '\0';
  if (!w) return 0;
  // Never cut a UTF-8 sequence in half.
  size_t n = std::min(w->title.size(), size_t(size - 1));
  while (n > 0 && n < w->title.size() && (static_cast<unsigned char>(w->title[n]) & 0xC0) == 0x80) --n;
  // For the title "a" plus a two-byte character (61 C3 A9) and size 3, n starts at 2, where A9 is
  // a continuation byte, and steps back to 1: only "a" is copied.
  std::memcpy(out, w->title.data(), n);
  out[n] = '\0';
  return int(n);
}

// Enters a window owned by another toolkit. It has no class or procedure and counts as visible at
// once; the foreign flag makes SetWord, SetWindowTextA and DestroyWindow refuse it.
HWND QoRegisterForeignWindow(const RECT& rect) {
  TWinUserState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  HWND window = NewHandle(s);
  TQoWindow& w = s.windows[window];
  w.rect = rect;
  w.visible = true;
  w.foreign = true;
  w.thread = GetCurrentThreadId();
  QoZInsertLocked(s, window);
  return window;
}

void QoUnregisterForeignWindow(HWND window) {
  TWinUserState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  TQoWindow* w = QoFindWindow(s, window);
  // Handles of our own windows are ignored, so this cannot bypass DestroyWindow.
  if (!w || !w->foreign) return;
  // Our windows inside it lose their parent; they are not destroyed behind the engine's back.
  for (auto& [hwnd, child] : s.windows)
    if (child.parent == window) child.parent = nullptr;
  // Runs after the children are detached, so none is left naming an erased parent.
  Forget(s, {window});
}

// --- test configuration ---

HWND QoCreateWindow(const RECT& rect) {
  TWinUserState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  // Adds only the table entry: no class, no procedure, no create messages, and the backend is not
  // told.
  HWND window = NewHandle(s);
  TQoWindow& w = s.windows[window];
  w.rect = rect;
  w.thread = GetCurrentThreadId();
  DefaultSystemMenu(w);
  QoZInsertLocked(s, window);
  return window;
}

void QoDestroyWindow(HWND window) {
  TWinUserState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  // Drops the window and everything under it from the table directly, without destroy messages,
  // backend calls or the foreign check. An unknown handle is ignored.
  if (QoFindWindow(s, window)) Forget(s, Family(s, window));
}

DWORD QoClassCursor(HWND window) {
  TWinUserState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  TQoWindow* w = QoFindWindow(s, window);
  // 0 stands for an unknown window as well as for one whose cursor was never set.
  return w ? DWORD(w->classCursor) : 0;
}

std::vector<TQoForeignMessage> QoForeignMessages() {
  TWinUserState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  // Returns a copy made under the lock, so later messages do not change the caller's list.
  return s.foreignMessages;
}
