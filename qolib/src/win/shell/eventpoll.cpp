// The event poll: one pass takes one pending notice or one window message and turns it
// into one engine input event; a pass that finds nothing runs the idle work.
#include <atomic>

#include "core/base/inputevent.h"
#include "core/base/log.h"
#include "platform/win32/handleapi.h"
#include "platform/win32/timeapi.h"
#include "platform/win32/winuser.h"
#include "win/shell/displayseam.h"
#include "win/shell/hostseam.h"
#include "win/shell/keytranslate.h"
#include "win/shell/platformdata.h"
#include "win/shell/rendererseam.h"
#include "win/shell/soundseam.h"
#include "win/shell/windowsystemseam.h"

namespace {

// A click that activated the window is swallowed up to this long after.
constexpr u32 kClickActivationMs = 400;

// The start-up notices go to the game state once per process.
std::atomic<bool> gStartupNoticesSent{false};

// GetKeyState sets the top bit of its signed 16-bit result while the key is down, which makes the
// value negative.
bool IsDown(int virtualKey) { return GetKeyState(virtualKey) < 0; }

// Mouse messages keep the Shift and Ctrl flags in the low word of wParam; for the wheel the high
// word is the turn, which the macro leaves out.
u32 MouseModifiers(WPARAM wParam) {
  const WORD keys = GET_KEYSTATE_WPARAM(wParam);
  return ((keys & MK_SHIFT) ? kModShift : 0u) | ((keys & MK_CONTROL) ? kModCtrl : 0u);
}

// Shift and Ctrl from the key state, the extended-key bit from the key data.
u32 KeyModifiers(LPARAM lParam) {
  return (IsDown(VK_SHIFT) ? kModShift : 0u) | (IsDown(VK_CONTROL) ? kModCtrl : 0u) |
         ((HIWORD(lParam) & KF_EXTENDED) ? kModExtended : 0u);
}

bool AltHeld(LPARAM lParam) { return (HIWORD(lParam) & KF_ALTDOWN) != 0; }

// Only the display knows the cursor in game pixels; without one, the message's own
// client position is all there is.
bool HasDisplay() { return GetDisplaySeam().HasDisplayHandler(); }

// The display exists and its device is lost.
bool DeviceLost() {
  // Without a display handler this is false, so a game without a display never enters the branches
  // that wait for a lost device.
  TDisplaySeam& display = GetDisplaySeam();
  return display.HasDisplayHandler() && !display.IsDeviceValid();
}

// Coordinates are narrowed to 16 bits, so they must lie between -32768 and 32767.
void Emit(TInputEvent* event, u32 type, i32 x = 0, i32 y = 0, u32 code = 0, u32 modifiers = 0) {
  event->Set(type, static_cast<i16>(x), static_cast<i16>(y), code, modifiers);
}

bool IsHighSurrogate(u32 unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLowSurrogate(u32 unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

}  // namespace

// Every path fills the event once and returns, so the order of the steps is their priority.
// Messages dispatched here may raise notices through the window procedure; those wait in flags for
// a later pass.
void TPlatformData::PollEvent(TInputEvent* event) {
  THostSeam& host = GetHostSeam();
  TDisplaySeam& display = GetDisplaySeam();

  // 1. The host window went away.
  host.GetGameState();
  if ((host.IsQuarvMode() || IsHostWindowMode()) && mExternalWindowParent && !IsWindow(mExternalWindowParent)) {
    Emit(event, kEventQuit);
    return;
  }

  // 2. The start-up notices.
  if (!gStartupNoticesSent.exchange(true)) {
    host.SetStateInt("loadbroadcast", 0);
    ::Sleep(500);
    host.SetStateInt("sessionready", 0);
  }

  // 3. While a handler keeps the game paused, only pump messages.
  while (host.QueryPaused()) {
    ::Sleep(1);
    // Messages pumped here make no events, so input during a pause reaches the window procedure
    // but not the game. WM_QUIT is the exception: it has been removed from the queue, and the quit
    // would be lost if it were not reported.
    MSG msg{};
    if (!PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) continue;
    if (msg.message == WM_QUIT) {
      Emit(event, kEventQuit);
      return;
    }
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }

  // 4. Visibility.
  if (mVisibilityChanged) {
    mVisibilityChanged = false;
    if (!mVisible) display.ResetWorkingCount();
    // The same event type as for activation, with 1 for shown and 0 for hidden.
    Emit(event, kEventActivate, 0, 0, mVisible ? 1 : 0);
    return;
  }

  // 5. A lost display does not keep the game from quitting.
  MSG msg{};
  // This has to come before the restore step, which returns on every pass while the device stays
  // lost and so would keep the queue from being read. PM_NOREMOVE leaves the quit message there
  // for later polls.
  if (DeviceLost() && PeekMessageA(&msg, nullptr, WM_QUIT, WM_QUIT, PM_NOREMOVE)) {
    Emit(event, kEventQuit);
    return;
  }

  // 6. A lost display in sight restores itself first.
  if (mVisible && !mHidden && !mVisibilityChanged && DeviceLost()) {
    display.Restore();
    Emit(event, kEventNone);
    return;
  }

  // 7 to 11. The notices the window procedure and the display raised.
  if (TakePendingNotice(event)) return;

  // 12. The next message, or the idle work.
  const BOOL got = mUtf8Mode ? PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE) : PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE);
  if (!got) {
    if (display.IsFullScreen() && mVisible && !mVisibilityChanged) KeepOnTop();
    if (mSoundManager) GetSoundSeam().UpdateSoundManager(mSoundManager);
    mTasks.Run(0);
    Emit(event, kEventIdle);
    // With no handles and an empty wake mask this simply waits out its 1 ms, which keeps an idle
    // game from using a whole core.
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 1, 0);
    return;
  }

  // 13. One message, one event; then the window gets it as usual.
  TranslateMessageToEvent(msg, event);
  const bool rightButton = msg.message == WM_RBUTTONDOWN || msg.message == WM_RBUTTONUP;
  // The event is already made, but the message is not dispatched. Default handling of a
  // right-button release would raise a context-menu message, which a child window passes on to its
  // parent.
  if (rightButton && mEmbedded && msg.hwnd == mWindow && mWindow) return;
  TranslateMessage(&msg);
  if (mUtf8Mode)
    DispatchMessageW(&msg);
  else
    DispatchMessageA(&msg);
}

// Hands out one notice per call, in the order of the checks; the others keep their flags for later
// passes. A notice raised twice between two polls yields a single event.
bool TPlatformData::TakePendingNotice(TInputEvent* event) {
  TDisplaySeam& display = GetDisplaySeam();
  if (mDisplayChangedPending) {
    mDisplayChangedPending = false;
    Emit(event, kEventDisplayChanged);
    return true;
  }
  if (mRepaintPending) {
    mRepaintPending = false;
    Emit(event, kEventRedraw);
    if (DeviceLost() && !mHidden) display.Restore();
    return true;
  }
  if (mActivationChanged) {
    mActivationChanged = false;
    // When SetActive has changed the visibility too, the game gets two kEventActivate events: the
    // one from the visibility step first, this one on a later pass.
    Emit(event, kEventActivate, 0, 0, mActive ? 1 : 0);
    return true;
  }
  if (mCloseRequested) {
    mCloseRequested = false;
    // The window procedure consumed WM_CLOSE, so the window is still open when the game learns of
    // the request.
    if (mWindowManager) GetWindowSystemSeam().StopMovieOnClose(mWindowManager);
    Emit(event, kEventCloseRequest);
    return true;
  }
  if (mMouseLeftPending) {
    mMouseLeftPending = false;
    const TPoint at = display.GetMousePosition();
    Emit(event, kEventMouseLeave, at.x, at.y);
    return true;
  }
  return false;
}

TPoint TPlatformData::MousePosition(const MSG& msg) {
  if (HasDisplay()) return GetDisplaySeam().GetMousePosition();
  if (msg.message == WM_MOUSEWHEEL && msg.hwnd) {
    // The wheel's position is on the screen.
    POINT p{GET_X_LPARAM(msg.lParam), GET_Y_LPARAM(msg.lParam)};
    // For example, screen point (500, 400) over a client area that starts at (300, 200) becomes
    // (200, 200).
    ScreenToClient(msg.hwnd, &p);
    return TPoint(p.x, p.y);
  }
  // The macros extract signed values: while the mouse is captured, a point left of or above the
  // client area is negative.
  return TPoint(GET_X_LPARAM(msg.lParam), GET_Y_LPARAM(msg.lParam));
}

// A click 399 ms after the activating one is still swallowed, one at 400 ms is not; a shown movie
// window lifts this rule. A mouse disabled by the window manager swallows clicks regardless of
// time.
bool TPlatformData::SwallowsClick() {
  const bool justActivated = mMouseActivated && GetTime() - mMouseActivateTime < kClickActivationMs &&
                             !(mWindowManager && GetWindowSystemSeam().IsMovieWindowShown(mWindowManager));
  const bool disabled = mWindowManager && GetWindowSystemSeam().IsMouseDisabled(mWindowManager);
  return justActivated || disabled;
}

// Windows ends a hover or leave request once it has delivered its message, so the two flags record
// which requests are still running. A failed request leaves its flag false and is tried again on
// the next call.
void TPlatformData::TrackMouse() {
  TRACKMOUSEEVENT track{};
  track.cbSize = sizeof(track);
  track.hwndTrack = mWindow;
  track.dwHoverTime = HOVER_DEFAULT;
  if (!mHoverTracking) {
    track.dwFlags = TME_HOVER;
    mHoverTracking = TrackMouseEvent(&track) != FALSE;
  }
  if (!mLeaveTracking) {
    track.dwFlags = TME_LEAVE;
    mLeaveTracking = TrackMouseEvent(&track) != FALSE;
  }
}

void TPlatformData::TranslateMouseButton(const MSG& msg, TInputEvent* event) {
  const bool up = msg.message == WM_LBUTTONUP || msg.message == WM_RBUTTONUP || msg.message == WM_MBUTTONUP;
  // Asked before the release clears mMouseActivated below, so that both the press and the release
  // of an activating click can be swallowed.
  const bool swallow = SwallowsClick();
  if (up) {
    mMouseActivated = false;
    ReleaseCapture();
    if (swallow) return Emit(event, kEventNone);
    const TPoint at = MousePosition(msg);
    if (msg.message == WM_LBUTTONUP) return Emit(event, kEventMouseUp, at.x, at.y);
    const u32 code = msg.message == WM_RBUTTONUP ? kMouseRightUp : kMouseMiddleUp;
    return Emit(event, kEventMouseButton, at.x, at.y, code);
  }
  if (swallow) return Emit(event, kEventNone);
  // The wheel has no release message that would give the capture back, so it takes neither focus
  // nor capture.
  if (msg.message != WM_MOUSEWHEEL) {
    // A click does not by itself give a child window the keyboard focus.
    if (mExternalWindowParent && mWindow) SetFocus(mWindow);
    // Capture lets the release arrive even when the button is let go outside the window.
    if (mWindow) SetCapture(mWindow);
  }
  const TPoint at = MousePosition(msg);
  const u32 modifiers = MouseModifiers(msg.wParam);
  switch (msg.message) {
    case WM_LBUTTONDOWN:
      return Emit(event, kEventMouseDown, at.x, at.y, 0, modifiers);
    case WM_RBUTTONDOWN:
      return Emit(event, kEventMouseButton, at.x, at.y, kMouseRightDown, modifiers);
    case WM_MBUTTONDOWN:
      return Emit(event, kEventMouseButton, at.x, at.y, kMouseMiddleDown, modifiers);
    case WM_MOUSEWHEEL: {
      // Only the direction counts: a delta of 120 and one of 360 each make a single event.
      const u32 code = GET_WHEEL_DELTA_WPARAM(msg.wParam) > 0 ? kMouseWheelAway : kMouseWheelToward;
      return Emit(event, kEventMouseButton, at.x, at.y, code, modifiers);
    }
    default: {  // WM_XBUTTONDOWN
      const WORD button = GET_XBUTTON_WPARAM(msg.wParam);
      if (button == XBUTTON1) return Emit(event, kEventMouseButton, at.x, at.y, kMouseExtra1Down);
      if (button == XBUTTON2) return Emit(event, kEventMouseButton, at.x, at.y, kMouseExtra2Down);
      return Emit(event, kEventNone);
    }
  }
}

void TPlatformData::TranslateKeyDown(const MSG& msg, TInputEvent* event) {
  // The extended bit is masked out of the Insert test because the separate Insert key sets it and
  // the keypad's does not; both must pass with Shift.
  const u32 modifiers = KeyModifiers(msg.lParam);
  // Insert alone or with Ctrl is the clipboard's copy key: only Shift+Insert reaches games.
  if (msg.wParam == VK_INSERT && (modifiers & ~kModExtended) != kModShift) return Emit(event, kEventNone);
  Emit(event, kEventKeyDown, 0, 0, static_cast<u32>(TranslateKey(static_cast<u32>(msg.wParam))), modifiers);
}

void TPlatformData::TranslateCharacter(const MSG& msg, TInputEvent* event) {
  const u32 unit = static_cast<u32>(msg.wParam);
  if (!mUtf8Mode) return Emit(event, kEventChar, 0, 0, unit);
  if (IsHighSurrogate(unit)) {
    // The half is kept until the next WM_CHAR, and this pass yields no character.
    mHighSurrogate = static_cast<u16>(unit);
    return Emit(event, kEventNone);
  }
  const u32 high = mHighSurrogate;
  // A kept high half belongs only to the unit right after it.
  mHighSurrogate = 0;
  if (IsLowSurrogate(unit)) {
    // A low half with no high half before it stands for no character and is dropped.
    if (!high) return Emit(event, kEventNone);
    // For example, 0xD83D then 0xDE00 gives 0x10000 + 0x3D * 0x400 + 0x200 = 0x1F600.
    return Emit(event, kEventUnicodeChar, 0, 0, 0x10000 + (high - 0xD800) * 0x400 + (unit - 0xDC00));
  }
  Emit(event, kEventUnicodeChar, 0, 0, unit);
}

void TPlatformData::TranslateAltKey(const MSG& msg, TInputEvent* event) {
  if (msg.wParam == VK_RETURN) {
    const bool hostMode = IsHostWindowMode();
    // An embedded game outside host window mode cannot switch modes, and the key is not passed to
    // the game either.
    if (mEmbedded && !hostMode) return Emit(event, kEventNone);
    bool requested;
    if (hostMode) {
      requested = !IsFullScreen();
      SetFullScreen(requested);
    } else {
      TDisplaySeam& display = GetDisplaySeam();
      requested = !display.IsFullScreen();
      display.SetFullScreen(requested);
    }
    // The code holds the state after the attempt and the modifiers hold the state asked for, so a
    // refused switch shows as two different values.
    return Emit(event, kEventToggleFullScreen, 0, 0, IsFullScreen() ? 1 : 0, requested ? 1 : 0);
  }
  if (msg.wParam == VK_F1) {
    GetRendererSeam().ToggleStats();
    return Emit(event, kEventNone);
  }
  // The virtual-key code goes out without TranslateKey: Alt+Left carries VK_LEFT, not kKeyLeft.
  Emit(event, kEventKeyDown, 0, 0, static_cast<u32>(msg.wParam), KeyModifiers(msg.lParam) | kModAlt);
}

// Messages with no event of their own become kEventNone, so the poll always has an answer and
// still dispatches them.
void TPlatformData::TranslateMessageToEvent(const MSG& msg, TInputEvent* event) {
  switch (msg.message) {
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
    case WM_MOUSEWHEEL:
    case WM_XBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
    case WM_MBUTTONUP:
      return TranslateMouseButton(msg, event);
    case WM_MOUSEMOVE: {
      const TPoint at = MousePosition(msg);
      if (mMouseMode == 1) {
        // In this mode moves are reported as distances from the centre: with the centre at (320,
        // 240), a cursor at (330, 236) gives (10, -4). Putting the cursor back causes another move
        // message, whose zero offset becomes kEventNone and ends the cycle.
        const TPoint offset(at.x - mMouseCentreScaled.x, at.y - mMouseCentreScaled.y);
        if (offset.x == 0 && offset.y == 0) {
          Emit(event, kEventNone);
        } else {
          Emit(event, kEventMouseMove, offset.x, offset.y);
          SetCursorPos(&mMouseCentre);
        }
      } else {
        Emit(event, kEventMouseMove, at.x, at.y);
      }
      TrackMouse();
      return;
    }
    case WM_CAPTURECHANGED:
      // lParam names the window that gains the capture. Any other window, or none, counts as the
      // mouse leaving.
      if (reinterpret_cast<HWND>(msg.lParam) == mWindow && mWindow) return Emit(event, kEventNone);
      return Emit(event, kEventMouseLeave);
    case WM_MOUSEHOVER: {
      // The hover request is used up, so it is cleared and made again; otherwise a mouse at rest
      // would report only one hover.
      mHoverTracking = false;
      TrackMouse();
      const TPoint at = MousePosition(msg);
      return Emit(event, kEventMouseHover, at.x, at.y);
    }
    case WM_PAINT: {
      PAINTSTRUCT paint{};
      // This pair marks the window's area as painted; without it Windows would keep producing
      // WM_PAINT.
      BeginPaint(msg.hwnd, &paint);
      EndPaint(msg.hwnd, &paint);
      mHoverTracking = false;
      return Emit(event, kEventRedraw);
    }
    case WM_QUIT:
      return Emit(event, kEventQuit);
    case WM_KEYDOWN:
      return TranslateKeyDown(msg, event);
    case WM_SYSKEYDOWN:
      // Windows also sends WM_SYSKEYDOWN without Alt, for F10 for instance; those count as
      // ordinary keys.
      if (AltHeld(msg.lParam)) return TranslateAltKey(msg, event);
      return TranslateKeyDown(msg, event);
    case WM_KEYUP:
      return Emit(event, kEventKeyUp, 0, 0, static_cast<u32>(TranslateKey(static_cast<u32>(msg.wParam))));
    case WM_CHAR:
      return TranslateCharacter(msg, event);
    default:
      return Emit(event, kEventNone);
  }
}

void TPlatformData::KeepOnTop() {
  // A hidden game must not push itself to the front; the pause slows the idle loop instead.
  if (mHidden) {
    ::Sleep(50);
    return;
  }
  if (!mWindow) return;
  if (!(static_cast<DWORD>(GetWindowLongA(mWindow, GWL_EXSTYLE)) & WS_EX_TOPMOST))
    LogPrintf("Window does NOT have topmost style");
  if (GetForegroundWindow() != mWindow && !BringWindowToTop(mWindow))
    LogPrintf("Error using BringWindowToTop: %x", GetLastError());
  SetActiveWindow(mWindow);
  RECT rect{};
  if (GetWindowRect(mWindow, &rect) && (rect.left != 0 || rect.top != 0)) ShowWindow(mWindow, SW_SHOWNORMAL);
  HWND first = GetTopWindow(nullptr);
  // The first window in the z-order is some other visible one, so the game is made topmost again
  // at the corner, in the display's size.
  if (first && first != mWindow && IsWindowVisible(first)) {
    i32 w = 0, h = 0;
    bool full = false;
    GetDisplaySeam().GetDisplaySize(&w, &h, &full);
    if (!SetWindowPos(mWindow, HWND_TOPMOST, 0, 0, w, h, 0)) LogPrintf("Error using BringWindowToTop: %x", GetLastError());
  }
}
