// The per-thread message queues: posting, sending, peeking and getting, dispatching,
// the quit message, timers and the message wait.
#include <algorithm>
#include <atomic>
#include <chrono>

#include "platform/win32/handleapi.h"
#include "platform/win32/kernelobject.h"
#include "platform/win32/timeapi.h"
#include "platform/win32/utf16.h"
#include "platform/win32/winbackend.h"
#include "platform/win32/winuserstate.h"

namespace {


// Implements per-thread message queues on the shared TWinUserState, guarded by one mutex. Posting
// appends to the target thread's queue and wakes it; Peek first services the thread, then looks
// for a posted message, the quit flag, a dirty window and a due timer, in that order. A send
// within a thread calls the window procedure directly, while a send to another thread's window is
// queued there and run by DeliverSent. Window and timer procedures are called with the mutex
// released, since they may call back into these functions. Blocking calls wait in short slices, so
// that backend events, timers and hover are still noticed.
std::atomic<DWORD> gNextThreadId{1};
thread_local DWORD tThreadId = 0;

// The signed difference keeps the comparison right when the millisecond clock wraps: now = 5 and
// due = 0xFFFFFFFB differ by 10, so the time has come. It holds while the two are less than 2^31
// ms apart.
bool Due(DWORD now, DWORD due) { return int32_t(now - due) >= 0; }

bool IsSurrogateHigh(WPARAM c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsSurrogateLow(WPARAM c) { return c >= 0xDC00 && c <= 0xDFFF; }

// Whether the window is `filter` or one of its descendants.
bool IsWithin(TWinUserState& s, HWND window, HWND filter) {
  // The step limit ends the walk even if the parent links form a loop. A null window is within
  // nothing, so thread messages fail a window filter.
  for (int guard = 0; window && guard < 1000; ++guard) {
    if (window == filter) return true;
    TQoWindow* w = QoFindWindow(s, window);
    window = w ? w->parent : nullptr;
  }
  return false;
}

bool Matches(TWinUserState& s, const MSG& m, HWND window, UINT min, UINT max) {
  // The handle value -1 selects only messages that have no window.
  if (window == reinterpret_cast<HWND>(intptr_t(-1))) {
    if (m.hwnd) return false;
  } else if (window && !IsWithin(s, m.hwnd, window)) {
    return false;
  }
  return (min == 0 && max == 0) || (m.message >= min && m.message <= max);
}

// An 8-bit reader gets characters beyond ASCII as their UTF-8 bytes, one message each
// (a surrogate pair is joined first). Lock held; `it` is removed from the queue.
void SplitCharForAnsi(TQoThreadQueue& q, std::deque<TQoQueuedMessage>::iterator it, MSG* out) {
  // Copied before the erase, which would invalidate the reference into the queue.
  TQoQueuedMessage first = *it;
  it = q.posted.erase(it);
  char32_t c = char32_t(first.msg.wParam);
  if (IsSurrogateHigh(c) && it != q.posted.end() && it->msg.hwnd == first.msg.hwnd &&
      it->msg.message == first.msg.message && IsSurrogateLow(it->msg.wParam)) {
    // Joins the pair by its 10-bit halves: 0xD83D and 0xDE00 give 0x10000 + 0xF400 + 0x200 =
    // 0x1F600.
    c = 0x10000 + ((c - 0xD800) << 10) + char32_t(it->msg.wParam - 0xDC00);
    it = q.posted.erase(it);
  }
  const std::string bytes = QoCodePointToUtf8(c);
  // Inserts from the last byte back to the second, each in front of the one before, so they end up
  // in reading order. For U+00E9 the caller gets 0xC3 now and 0xA9 stays queued.
  for (size_t i = bytes.size(); i-- > 1;) {
    TQoQueuedMessage more = first;
    more.msg.wParam = static_cast<unsigned char>(bytes[i]);
    // Marks the byte as already split; being 0x80 or above, it would otherwise be encoded again
    // when it is taken.
    more.utf8Byte = true;
    it = q.posted.insert(it, more);
  }
  *out = first.msg;
  out->wParam = static_cast<unsigned char>(bytes[0]);
}

// Runs the sent messages waiting for the calling thread.
void DeliverSent() {
  TWinUserState& s = State();
  const DWORD me = GetCurrentThreadId();
  for (;;) {
    std::shared_ptr<TQoSentMessage> m;
    WNDPROC proc = nullptr;
    {
      std::lock_guard<std::mutex> lock(s.mutex);
      TQoThreadQueue& q = QoQueueOf(s, me);
      if (q.sent.empty()) return;
      // The shared pointer keeps the message alive even if its sender stops waiting because the
      // window has gone.
      m = q.sent.front();
      q.sent.pop_front();
      TQoWindow* w = QoFindWindow(s, m->window);
      proc = w ? w->proc : nullptr;
    }
    // Runs without the lock. A window destroyed since the send gives result 0, and the message is
    // still marked done so that the sender can go on.
    LRESULT result = proc ? proc(m->window, m->message, m->wParam, m->lParam) : 0;
    std::lock_guard<std::mutex> lock(s.mutex);
    m->result = result;
    m->done = true;
    // A sender of 0 marks a message from QoSendLaterLocked, for which nobody waits.
    if (m->sender) QoQueueOf(s, m->sender).changed.notify_all();
  }
}

BOOL Peek(MSG* msg, HWND window, UINT min, UINT max, UINT remove, bool unicode) {
  if (!msg) return FALSE;
  // Must come before the lock below, since it takes the same mutex and may run window procedures.
  QoServiceThread();
  TWinUserState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  const DWORD me = GetCurrentThreadId();
  TQoThreadQueue& q = QoQueueOf(s, me);
  // Marks the queue as looked at, even if the filter then rejects what is in it. Get and
  // MsgWaitForMultipleObjects therefore sleep until something new arrives instead of spinning on
  // an old message.
  q.wake = false;
  const bool take = (remove & PM_REMOVE) != 0;
  for (auto it = q.posted.begin(); it != q.posted.end(); ++it) {
    if (!Matches(s, it->msg, window, min, max)) continue;
    *msg = it->msg;
    if (!take) return TRUE;
    // The key state moves only when the message is taken, so GetKeyState matches the message being
    // handled rather than the keyboard at this moment.
    if (it->stateKey >= 0) QoSetKeyState(s.keys, it->stateKey, it->stateDown);
    // Remembers how this key may produce text, for TranslateMessage, because MSG has no field for
    // it.
    if (msg->message == WM_KEYDOWN || msg->message == WM_SYSKEYDOWN) {
      q.lastKey = *msg;
      q.lastKeyText = it->keyText;
    }
    if (!unicode && (msg->message == WM_CHAR || msg->message == WM_SYSCHAR) && msg->wParam >= 0x80 && !it->utf8Byte)
      SplitCharForAnsi(q, it, msg);
    else
      q.posted.erase(it);
    return TRUE;
  }
  const DWORD now = timeGetTime();
  // Quit is a flag rather than a queued message, so matching posted messages come out first. The
  // window and message filters are not applied to it.
  if (q.quit) {
    *msg = MSG{nullptr, WM_QUIT, WPARAM(q.quitCode), 0, now, s.profile.mouse};
    if (take) q.quit = false;
    return TRUE;
  }
  // Paint messages are made up on demand from the dirty flag, taking windows in the order of
  // zorder. Each handle in that list must also be in windows, or at() throws.
  for (HWND h : s.zorder) {
    const TQoWindow& w = s.windows.at(h);
    if (w.thread != me || !w.dirty || w.foreign) continue;
    MSG paint{h, WM_PAINT, 0, 0, now, s.profile.mouse};
    if (!Matches(s, paint, window, min, max)) continue;
    *msg = paint;  // stays until the window is validated
    return TRUE;
  }
  for (TQoTimer& t : s.timers) {
    if (t.thread != me || !Due(now, t.due)) continue;
    MSG tick{t.window, WM_TIMER, t.id, reinterpret_cast<LPARAM>(t.proc), now, s.profile.mouse};
    if (!Matches(s, tick, window, min, max)) continue;
    *msg = tick;
    // Counts from now, not from the missed due time, so late ticks do not pile up: a 100 ms timer
    // due at 1000 but taken at 1350 fires next at 1450.
    if (take) t.due = now + t.ms;
    return TRUE;
  }
  return FALSE;
}

BOOL Get(MSG* msg, HWND window, UINT min, UINT max, bool unicode) {
  if (!msg) return -1;
  // The value -1 is a filter, not a window, so it skips the validity check.
  if (window && window != reinterpret_cast<HWND>(intptr_t(-1)) && !IsWindow(window)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return -1;
  }
  TWinUserState& s = State();
  for (;;) {
    if (Peek(msg, window, min, max, PM_REMOVE, unicode)) return msg->message == WM_QUIT ? FALSE : TRUE;
    std::unique_lock<std::mutex> lock(s.mutex);
    TQoThreadQueue& q = QoQueueOf(s, GetCurrentThreadId());
    // Checked under the lock, so a message posted since Peek returned is not slept through. The 2
    // ms limit lets the next Peek notice backend events, timers and hover, which need not signal
    // this queue.
    if (!q.wake && q.sent.empty()) q.changed.wait_for(lock, std::chrono::milliseconds(2));
  }
}

LRESULT Send(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  TWinUserState& s = State();
  WNDPROC proc = nullptr;
  {
    std::unique_lock<std::mutex> lock(s.mutex);
    TQoWindow* w = QoFindWindow(s, window);
    if (!w) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return 0;
    }
    if (w->foreign) {
      s.foreignMessages.push_back({window, message, wParam, lParam, true});
      return 0;
    }
    const DWORD me = GetCurrentThreadId();
    if (w->thread != me) {
      auto m = std::make_shared<TQoSentMessage>();
      *m = TQoSentMessage{window, message, wParam, lParam, 0, false, me};
      TQoThreadQueue& target = QoQueueOf(s, w->thread);
      target.sent.push_back(m);
      target.wake = true;
      target.changed.notify_all();
      TQoThreadQueue& mine = QoQueueOf(s, me);
      // Also ends when the window disappears, in which case the result is still 0 unless the
      // procedure has finished.
      while (!m->done && QoFindWindow(s, window)) {
        // Messages sent to this thread meanwhile still run, so two threads sending to
        // each other do not wait for ever.
        if (!mine.sent.empty()) {
          // DeliverSent takes the mutex itself, so it has to be released around the call.
          lock.unlock();
          DeliverSent();
          lock.lock();
          continue;
        }
        mine.changed.wait_for(lock, std::chrono::milliseconds(5));
      }
      return m->result;
    }
    // The procedure pointer is copied under the lock and called after it is released, so the
    // procedure can post, send or destroy windows.
    proc = w->proc;
  }
  return proc ? proc(window, message, wParam, lParam) : 0;
}

BOOL Post(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  TWinUserState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  if (!QoPostLocked(s, window, message, wParam, lParam)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  return TRUE;
}

// The character a key types, by the US layout; 0 for none.
char16_t LayoutChar(int vk, bool shift, bool ctrl, bool caps, TQoKeyText mode) {
  // Ctrl is handled before the ordinary keys: Ctrl+C gives 67 - 65 + 1 = 3, and Ctrl with a digit
  // gives nothing.
  if (ctrl) {
    if (vk >= 'A' && vk <= 'Z') return char16_t(vk - 'A' + 1);
    if (vk == VK_RETURN) return 10;
    if (vk == VK_BACK) return 127;
    return 0;
  }
  switch (vk) {
    case VK_RETURN: return 13;
    case VK_BACK: return 8;
    case VK_TAB: return 9;
    case VK_ESCAPE: return 27;
    default: break;
  }
  // Keys whose text arrives separately stop here, after the control characters, so that letters
  // are not typed twice.
  if (mode == TQoKeyText::kControlOnly) return 0;
  // Shift and Caps Lock cancel each other out: either one alone gives the capital, both together
  // the small letter.
  if (vk >= 'A' && vk <= 'Z') return char16_t((shift != caps) ? vk : vk - 'A' + 'a');
  // The string is indexed by the digit, so Shift+2 picks entry 2, '@'.
  if (vk >= '0' && vk <= '9') return shift ? char16_t(u")!@#$%^&*("[vk - '0']) : char16_t(vk);
  if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD9) return char16_t('0' + vk - VK_NUMPAD0);
  struct TPunct {
    int vk;
    char16_t plain, shifted;
  };
  static const TPunct kPunct[] = {
      {VK_SPACE, ' ', ' '},      {VK_MULTIPLY, '*', '*'},    {VK_ADD, '+', '+'},       {VK_SUBTRACT, '-', '-'},
      {VK_DECIMAL, '.', '.'},    {VK_DIVIDE, '/', '/'},      {VK_OEM_1, ';', ':'},     {VK_OEM_PLUS, '=', '+'},
      {VK_OEM_COMMA, ',', '<'},  {VK_OEM_MINUS, '-', '_'},   {VK_OEM_PERIOD, '.', '>'}, {VK_OEM_2, '/', '?'},
      {VK_OEM_3, '`', '~'},      {VK_OEM_4, '[', '{'},       {VK_OEM_5, '\\', '|'},     {VK_OEM_6, ']', '}'},
      {VK_OEM_7, '\'', '"'},
  };
  for (const TPunct& p : kPunct)
    if (p.vk == vk) return shift ? p.shifted : p.plain;
  return 0;
}

}  // namespace

DWORD GetCurrentThreadId() {
  // Numbers are handed out on a thread's first call and start at 1, which leaves 0 free to mean
  // not yet assigned here and no sender in a sent message.
  if (!tThreadId) tThreadId = gNextThreadId++;
  return tThreadId;
}

// The caller holds the mutex. The pointer leads into the window map, so it must not be used after
// the lock is released, when the window may be destroyed.
TQoWindow* QoFindWindow(TWinUserState& s, HWND window) {
  if (!window) return nullptr;
  auto it = s.windows.find(window);
  return it == s.windows.end() ? nullptr : &it->second;
}

// Creates the queue on first use, so a thread can be posted to before it has ever looked for
// messages. The queue sits behind a unique_ptr, so a reference to it stays good when others are
// added, which Send relies on while it waits.
TQoThreadQueue& QoQueueOf(TWinUserState& s, DWORD thread) {
  std::unique_ptr<TQoThreadQueue>& q = s.queues[thread];
  if (!q) q = std::make_unique<TQoThreadQueue>();
  return *q;
}

bool QoPostLocked(TWinUserState& s, HWND window, UINT message, WPARAM wParam, LPARAM lParam, int stateKey,
                  bool stateDown, TQoKeyText keyText) {
  // Without a window the message goes to the calling thread; otherwise the window's owner gets it,
  // whichever thread posts.
  DWORD thread = GetCurrentThreadId();
  if (window) {
    TQoWindow* w = QoFindWindow(s, window);
    if (!w) return false;
    if (w->foreign) {
      s.foreignMessages.push_back({window, message, wParam, lParam, false});
      return true;
    }
    thread = w->thread;
  }
  TQoQueuedMessage m;
  m.msg = MSG{window, message, wParam, lParam, timeGetTime(), s.profile.mouse};
  // Peek applies this key change when the message is taken; a negative stateKey means there is
  // none.
  m.stateKey = stateKey;
  m.stateDown = stateDown;
  m.keyText = keyText;
  TQoThreadQueue& q = QoQueueOf(s, thread);
  q.posted.push_back(m);
  q.wake = true;
  q.changed.notify_all();
  return true;
}

// Unlike Send it never waits and never runs the procedure, so it can be called with the mutex
// held. An unknown window is ignored.
void QoSendLaterLocked(TWinUserState& s, HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  TQoWindow* w = QoFindWindow(s, window);
  if (!w) return;
  if (w->foreign) {
    s.foreignMessages.push_back({window, message, wParam, lParam, true});
    return;
  }
  auto m = std::make_shared<TQoSentMessage>();
  *m = TQoSentMessage{window, message, wParam, lParam, 0, false, 0};
  TQoThreadQueue& q = QoQueueOf(s, w->thread);
  q.sent.push_back(m);
  q.wake = true;
  q.changed.notify_all();
}

// Called by Peek and MsgWaitForMultipleObjects with the mutex free. Backend events come first,
// then waiting sent messages, then the hover check, so a mouse move just pumped can still restart
// the hover time.
void QoServiceThread() {
  QoWin32Backend()->Pump();
  DeliverSent();
  TWinUserState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  TQoTracking& t = s.tracking;
  TQoWindow* w = QoFindWindow(s, t.window);
  // Only the thread that owns the tracked window posts its hover message.
  if (!t.hover || !w || w->thread != GetCurrentThreadId() || !Due(timeGetTime(), t.since + t.hoverTime)) return;
  const POINT origin = QoClientOrigin(s, *w);
  const POINT at = s.profile.mouse;
  // Converts the screen position to client coordinates: a mouse at (130, 90) with the client
  // origin at (100, 50) gives (30, 40).
  QoPostLocked(s, t.window, WM_MOUSEHOVER, QoMouseKeyFlags(s), MAKELPARAM(at.x - origin.x, at.y - origin.y));
  // Hover fires once per request; a leave request for the same window stays armed.
  t.hover = false;
  if (!t.leave) t = TQoTracking();
}

BOOL PeekMessageA(MSG* msg, HWND window, UINT min, UINT max, UINT remove) {
  return Peek(msg, window, min, max, remove, false);
}
BOOL PeekMessageW(MSG* msg, HWND window, UINT min, UINT max, UINT remove) {
  return Peek(msg, window, min, max, remove, true);
}
BOOL GetMessageA(MSG* msg, HWND window, UINT min, UINT max) { return Get(msg, window, min, max, false); }
BOOL GetMessageW(MSG* msg, HWND window, UINT min, UINT max) { return Get(msg, window, min, max, true); }

BOOL TranslateMessage(const MSG* msg) {
  if (!msg || (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN)) return FALSE;
  TWinUserState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  TQoThreadQueue& q = QoQueueOf(s, GetCurrentThreadId());
  // Compares with the last key message taken on this thread. One that differs, such as a message
  // built by the caller, falls back to the full keyboard layout.
  const bool known = q.lastKey.hwnd == msg->hwnd && q.lastKey.message == msg->message &&
                     q.lastKey.wParam == msg->wParam && q.lastKey.lParam == msg->lParam;
  const TQoKeyText mode = known ? q.lastKeyText : TQoKeyText::kLayout;
  // Uses the state as of the messages already taken, so a Shift released since the key press does
  // not change its character.
  const bool shift = s.keys[VK_SHIFT] & 0x80, ctrl = s.keys[VK_CONTROL] & 0x80;
  const bool alt = s.keys[VK_MENU] & 0x80, caps = s.keys[VK_CAPITAL] & 1;
  const char16_t c = LayoutChar(int(msg->wParam), shift, ctrl && !alt, caps, mode);
  // Ctrl and Alt together produce no character, whatever the key.
  if (!c || (ctrl && alt)) return FALSE;
  TQoQueuedMessage m;
  m.msg = *msg;
  m.msg.message = msg->message == WM_SYSKEYDOWN ? WM_SYSCHAR : WM_CHAR;
  m.msg.wParam = c;
  q.posted.push_front(m);  // before any later input, as the system's posted queue comes first
  q.wake = true;
  return TRUE;
}

LRESULT DispatchMessageA(const MSG* msg) {
  if (!msg) return 0;
  // Handled before the window check, because a timer set without a window has a null hwnd and
  // still needs its procedure run.
  if (msg->message == WM_TIMER && msg->lParam) {
    reinterpret_cast<TIMERPROC>(msg->lParam)(msg->hwnd, WM_TIMER, msg->wParam, msg->time);
    return 0;
  }
  if (!msg->hwnd) return 0;
  WNDPROC proc = nullptr;
  {
    TWinUserState& s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    TQoWindow* w = QoFindWindow(s, msg->hwnd);
    if (!w || w->foreign) return 0;
    proc = w->proc;
  }
  return proc ? proc(msg->hwnd, msg->message, msg->wParam, msg->lParam) : 0;
}
LRESULT DispatchMessageW(const MSG* msg) { return DispatchMessageA(msg); }

BOOL PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return Post(window, message, wParam, lParam);
}
BOOL PostMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return Post(window, message, wParam, lParam);
}

BOOL PostThreadMessageA(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam) {
  if (!threadId) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  TWinUserState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  TQoQueuedMessage m;
  // With no window, the message passes only a null window filter or the value -1.
  m.msg = MSG{nullptr, message, wParam, lParam, timeGetTime(), s.profile.mouse};
  TQoThreadQueue& q = QoQueueOf(s, threadId);
  q.posted.push_back(m);
  q.wake = true;
  q.changed.notify_all();
  return TRUE;
}
BOOL PostThreadMessageW(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam) {
  return PostThreadMessageA(threadId, message, wParam, lParam);
}

LRESULT SendMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return Send(window, message, wParam, lParam);
}
LRESULT SendMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return Send(window, message, wParam, lParam);
}

void PostQuitMessage(int exitCode) {
  TWinUserState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  // Kept apart from the thread's own flag, which Peek clears when the quit message is taken.
  s.quit = true;
  TQoThreadQueue& q = QoQueueOf(s, GetCurrentThreadId());
  q.quit = true;
  q.quitCode = exitCode;
  q.wake = true;
  q.changed.notify_all();
}

UINT_PTR SetTimer(HWND window, UINT_PTR id, UINT ms, TIMERPROC proc) {
  TWinUserState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  DWORD thread = GetCurrentThreadId();
  if (window) {
    TQoWindow* w = QoFindWindow(s, window);
    if (!w || w->foreign) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return 0;
    }
    // The tick goes to the thread that owns the window, even when another thread sets the timer.
    thread = w->thread;
  }
  ms = std::max(ms, 1u);
  auto it = std::find_if(s.timers.begin(), s.timers.end(), [&](const TQoTimer& t) {
    // A window timer is known by window and id. One without a window is known by id and thread, so
    // two threads can use the same id.
    return t.window == window && t.id == id && (window || t.thread == thread);
  });
  if (it == s.timers.end()) {
    if (!window && !id) id = s.nextTimerId++;
    s.timers.push_back(TQoTimer{window, id, ms, proc, 0, thread});
    it = s.timers.end() - 1;
  }
  it->ms = ms;
  it->proc = proc;
  it->due = timeGetTime() + ms;
  // A window timer with id 0 returns 1, since 0 would read as failure; KillTimer still needs the
  // original id 0.
  return (window && !id) ? 1 : id;
}

BOOL KillTimer(HWND window, UINT_PTR id) {
  TWinUserState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  const DWORD me = GetCurrentThreadId();
  auto it = std::find_if(s.timers.begin(), s.timers.end(), [&](const TQoTimer& t) {
    // A thread can stop only its own windowless timers, but a window timer can be stopped from any
    // thread.
    return t.window == window && t.id == id && (window || t.thread == me);
  });
  if (it == s.timers.end()) return FALSE;
  s.timers.erase(it);
  return TRUE;
}

DWORD MsgWaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD ms, DWORD) {
  if (count > 0 && !handles) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return WAIT_FAILED;
  }
  using Clock = std::chrono::steady_clock;
  const auto deadline = ms == INFINITE ? Clock::time_point::max() : Clock::now() + std::chrono::milliseconds(ms);
  TWinUserState& s = State();
  const DWORD me = GetCurrentThreadId();
  for (;;) {
    // Runs on every pass, and before the lock, so that events from the backend and sent messages
    // are handled during a long wait.
    QoServiceThread();
    if (count > 0) {
      DWORD signalled = 0;
      for (DWORD i = 0; i < count; ++i) {
        std::shared_ptr<TQoKernelObject> object = QoGetHandleObject(handles[i]);
        if (!object) return WAIT_FAILED;
        if (object->Wait(0) == WAIT_OBJECT_0) {
          // Handles are tried in order and before messages, so the lowest signalled index is
          // returned even when a message is waiting too.
          if (!waitAll) return WAIT_OBJECT_0 + i;
          ++signalled;
        }
      }
      if (waitAll && signalled == count) return WAIT_OBJECT_0;
    }
    std::unique_lock<std::mutex> lock(s.mutex);
    TQoThreadQueue& q = QoQueueOf(s, me);
    const DWORD now = timeGetTime();
    const bool timerDue = std::any_of(s.timers.begin(), s.timers.end(),
                                      [&](const TQoTimer& t) { return t.thread == me && Due(now, t.due); });
    // The wake flag covers only arrivals since the last look. Clearing it means a message left in
    // the queue does not end the next wait as well.
    if (q.wake || !q.sent.empty() || timerDue) {
      q.wake = false;
      // With two handles a message gives WAIT_OBJECT_0 + 2, one past the last handle.
      return WAIT_OBJECT_0 + count;
    }
    const auto left = deadline - Clock::now();
    // Tested after the handles and the queue, so a timeout of 0 still checks everything once.
    if (left <= Clock::duration::zero()) return WAIT_TIMEOUT;
    // Short slices: the backend's system events and the handles are looked at between them.
    q.changed.wait_for(lock, std::min<Clock::duration>(left, std::chrono::milliseconds(1)));
  }
}
