// The game's window: its class, its creation and the window procedure that turns window
// messages into the platform data's pending notices.
#include "win/shell/mainwindow.h"

#include <string>

#include "core/base/log.h"
#include "core/files/utf16.h"
#include "platform/win32/handleapi.h"
#include "platform/win32/processapi.h"
#include "platform/win32/winuser.h"
#include "win/shell/displayseam.h"
#include "win/shell/hostseam.h"
#include "win/shell/platform.h"
#include "win/shell/platformdata.h"
#include "win/shell/rendererseam.h"
#include "win/shell/settingnames.h"
#include "win/shell/settings.h"
#include "win/shell/soundseam.h"
#include "win/shell/windowsystemseam.h"

namespace {

constexpr i32 kIconResource = 99;
constexpr i32 kWindowWidth = 480;
constexpr i32 kWindowHeight = 360;
constexpr UINT kHostForwardMessage = 1026;
// Beyond this on either axis the window counts as moved out of sight.
constexpr int kOutOfSight = -10000;

TPlatformData* DataOf(HWND window) {
  auto* platform = reinterpret_cast<TPlatform*>(GetWindowLongPtrA(window, 0));
  return platform ? platform->GetData() : nullptr;
}

// Repeated whenever the system menu opens, so the Size item is grey even if it was enabled since
// the window was created.
void GreySizeCommand(HWND window) {
  if (HMENU menu = GetSystemMenu(window, FALSE)) EnableMenuItem(menu, SC_SIZE, MF_BYCOMMAND | MF_GRAYED);
}

// The renderer's viewport plus the frame and caption around it.
void ForceViewportSize(WINDOWPOS* pos) {
  TRect viewport;
  if (!GetRendererSeam().GetViewport(&viewport)) return;
  // With an 800 by 600 viewport, a frame of 4 and a caption of 23, the outer size is 808 by 631.
  pos->cx = viewport.right - viewport.left + 2 * GetSystemMetrics(SM_CXSIZEFRAME);
  pos->cy = viewport.bottom - viewport.top + 2 * GetSystemMetrics(SM_CYSIZEFRAME) + GetSystemMetrics(SM_CYCAPTION);
}

bool IsSizingHit(LRESULT hit) {
  // The codes from HTLEFT to HTBOTTOMRIGHT are consecutive and cover the four edges and four
  // corners.
  return (hit >= HTLEFT && hit <= HTBOTTOMRIGHT) || hit == HTGROWBOX || hit == HTMAXBUTTON;
}

// The engine window class: redrawn on resizes, the platform pointer in word 0, icon 99,
// the arrow cursor and a white background.
template <class TClass, class TName>
TClass MakeWindowClass(HINSTANCE instance, TName name) {
  // Serves both WNDCLASSEXA and WNDCLASSEXW, whose fields share their names. Only the name's
  // pointer is stored, so the caller's string must live until the class is registered.
  TClass wc{};
  wc.cbSize = sizeof(wc);
  wc.style = CS_HREDRAW | CS_VREDRAW;
  wc.lpfnWndProc = &EngineWindowProc;
  // Reserves the room for the platform pointer; storing it at offset 0 would fail without these
  // bytes.
  wc.cbWndExtra = sizeof(LONG_PTR);
  wc.hInstance = instance;
  wc.hIcon = LoadIconA(instance, MAKEINTRESOURCEA(kIconResource));
  wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
  wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
  wc.lpszClassName = name;
  return wc;
}

// Mostly raises flags that PollEvent later turns into events. A case that returns has consumed the
// message; one that breaks also passes it to the default procedure.
LRESULT HandleMessage(TPlatformData* d, HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  TDisplaySeam& display = GetDisplaySeam();
  switch (message) {
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    case WM_SIZE:
      if (wParam == SIZE_MINIMIZED)
        d->SetVisible(false);
      else
        d->SetVisible(true);
      break;
    case WM_PAINT:
      if (d->mWindowManager) GetWindowSystemSeam().SetDirty(d->mWindowManager);
      d->mRepaintPending = true;
      break;
    case WM_CLOSE:
      d->mCloseRequested = true;
      // Default handling would destroy the window at once; consuming the message leaves the
      // decision to the game.
      return 0;
    case WM_ERASEBKGND:
      // Reports the background as erased, so the class's white brush does not flash between
      // frames.
      return 1;
    case WM_ACTIVATEAPP:
      d->SetActive(wParam == 1);
      break;
    case WM_SETCURSOR:
      // Returning 1 keeps the default procedure from setting the class's arrow over the display's
      // cursor.
      if (LOWORD(lParam) == HTCLIENT && display.RefreshCursor()) return 1;
      break;
    case WM_MOUSEACTIVATE:
      // SwallowsClick measures from this time. An embedded window records none, so its first click
      // gets through.
      if (!d->mEmbedded) {
        d->mMouseActivated = true;
        d->mMouseActivateTime = d->GetTime();
      }
      break;
    case WM_WINDOWPOSCHANGING: {
      auto* pos = reinterpret_cast<WINDOWPOS*>(lParam);
      // Windows applies whatever size this message leaves in the structure, so a resize can be
      // overruled before it happens. A pure move carries SWP_NOSIZE and is left alone.
      const bool sizes = pos && !(pos->flags & SWP_NOSIZE);
      if (sizes && !TPlatformData::IsHostWindowMode() && !d->mEmbedded && !display.IsFullScreen() &&
          (!d->mExternalWindowParent || d->mFixedClientSize))
        ForceViewportSize(pos);
      break;
    }
    case WM_WINDOWPOSCHANGED: {
      const auto* pos = reinterpret_cast<const WINDOWPOS*>(lParam);
      if (!pos) break;
      const bool sizedToNothing = !(pos->flags & SWP_NOSIZE) && (pos->cx == 0 || pos->cy == 0);
      // A coordinate of -10000 still counts as in sight and -10001 does not. Windows parks
      // minimized windows near -32000, so they are caught as well.
      const bool outOfSight = !(pos->flags & SWP_NOMOVE) && (pos->x < kOutOfSight || pos->y < kOutOfSight);
      if (sizedToNothing || outOfSight) {
        d->mHidden = true;
        d->SetActive(false);
        d->mHiddenDeactivated = true;
      } else {
        d->mHidden = false;
        // Only a return from hiding activates the window here; an ordinary move or resize leaves
        // the activation as it is.
        if (d->mHiddenDeactivated) {
          d->mHiddenDeactivated = false;
          d->SetActive(true);
        }
      }
      break;
    }
    case WM_DISPLAYCHANGE:
      if (!d->mVisible && display.HasDisplayHandler()) display.UpdateDesktopMode();
      break;
    case WM_NCHITTEST: {
      const LRESULT hit = DefaultWindowProc(d, window, message, wParam, lParam);
      // The window keeps its sizing frame, but its edges, corners and maximize button react to no
      // click.
      return IsSizingHit(hit) ? HTNOWHERE : hit;
    }
    case WM_TIMER:
      return 0;
    case WM_INITMENUPOPUP:
      if (HIWORD(lParam)) {  // the system menu
        GreySizeCommand(window);
        return 0;
      }
      break;
    case WM_MOUSEMOVE:
      if (display.HasDisplayHandler()) {
        display.UpdateMouseBounds();
        const TPoint drawn = display.DrawMouseAt(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
        lParam = MAKELPARAM(drawn.x, drawn.y);
      }
      break;
    case WM_MOUSELEAVE:
      if (d->mMouseMode == 1) {
        const TPoint at = display.GetMousePosition();
        POINT cursor{0, 0};
        GetCursorPos(&cursor);
        // Pulls the cursor back by its distance from the centre, scaled to screen pixels: 10 to
        // the right at a scale of 2 moves it 20 to the left.
        SetCursorPos(cursor.x - static_cast<i32>((at.x - d->mMouseCentreScaled.x) * d->mViewportScale),
                     cursor.y - static_cast<i32>((at.y - d->mMouseCentreScaled.y) * d->mViewportScale));
      } else {
        display.EraseMouse();
        d->mMouseLeftPending = true;
      }
      d->mHoverTracking = false;
      // Leaving ends both tracking requests, so the next mouse move has to ask for them again.
      d->mLeaveTracking = false;
      return 0;
    case WM_USER:
      if (GetHostSeam().GetGameState()) GetHostSeam().SetStateInt("windowmessage", static_cast<i32>(wParam));
      return 1;
    case kHostForwardMessage:
      d->SendToHost(message, wParam, lParam);
      return 1;
    default:
      break;
  }
  return DefaultWindowProc(d, window, message, wParam, lParam);
}

}  // namespace

LRESULT DefaultWindowProc(const TPlatformData* data, HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // In UTF-8 mode the window belongs to a wide class and its text messages carry UTF-16, so the
  // wide default procedure handles them.
  return data && data->mUtf8Mode ? DefWindowProcW(window, message, wParam, lParam)
                                 : DefWindowProcA(window, message, wParam, lParam);
}

LRESULT EngineWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // Until the platform is stored in word 0 (during creation) and after the teardown
  // cleared it, the window is an ordinary one.
  TPlatformData* data = DataOf(window);
  if (!data) return DefWindowProcA(window, message, wParam, lParam);
  return HandleMessage(data, window, message, wParam, lParam);
}

bool RaiseWindowOfClass(const TStr& windowClassName) {
  HWND window = FindWindowA(windowClassName.CStr(), nullptr);
  if (!window) return false;
  SetForegroundWindow(window);
  ShowWindow(window, SW_SHOWNORMAL);
  return true;
}

void TPlatformData::SetVisible(bool visible) {
  if (visible == mVisible) return;
  if (mSoundManager) GetSoundSeam().SetSoundActive(mSoundManager, visible);
  // Flipped rather than set: hiding and showing again between two polls cancels out, and no event
  // is made.
  mVisibilityChanged = !mVisibilityChanged;
  mVisible = visible;
}

void TPlatformData::SetActive(bool active) {
  if (active == mActive) return;
  // Visibility follows activation. The sound is told again below because SetVisible does nothing
  // when the visibility already matches.
  SetVisible(active);
  mActive = active;
  mActivationChanged = true;
  if (mSoundManager) GetSoundSeam().SetSoundActive(mSoundManager, active);
  // A full-screen game that loses activation counts as hidden, which stops KeepOnTop from fighting
  // for the front and the poll from restoring a lost display.
  if (!active && GetDisplaySeam().IsFullScreen()) mHidden = true;
  if (active) mHidden = false;
}

// Fixes the character mode for the window's whole life, as the class, the creation call and the
// message handling all follow mUtf8Mode. The TPlatform must already exist, because its pointer is
// stored in the window at the end.
void TPlatformData::CreateMainWindow() {
  mUtf8Mode = IsEnabled(kSettingUtf8Mode);
  // A second platform of the same process finds its class registered already.
  if (mUtf8Mode) {
    const std::u16string className = Utf8ToUtf16(gWindowClassName);
    const WNDCLASSEXW wc = MakeWindowClass<WNDCLASSEXW>(mInstance, className.c_str());
    RegisterClassExW(&wc);
  } else {
    const WNDCLASSEXA wc = MakeWindowClass<WNDCLASSEXA>(mInstance, gWindowClassName.CStr());
    RegisterClassExA(&wc);
  }

  if (mExternalWindowParent && !IsWindow(mExternalWindowParent)) {
    LogPrintf("Error: mExternalWindowParent is lost, exiting!");
    ExitProcess(static_cast<UINT>(-1));
  }

  const char* const title = "Tolvarine";
  // A child has no frame and shows at once; a top-level window has a frame without a maximize box
  // and starts hidden.
  const DWORD style = mExternalWindowParent ? (WS_CHILD | WS_VISIBLE)
                                            : (WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX);
  const DWORD exStyle = mExternalWindowParent ? 0 : WS_EX_APPWINDOW;
  if (mUtf8Mode) {
    const std::u16string className = Utf8ToUtf16(gWindowClassName);
    const std::u16string wideTitle = Utf8ToUtf16(title);
    mWindow = CreateWindowExW(exStyle, className.c_str(), wideTitle.c_str(), style, 0, 0, kWindowWidth,
                              kWindowHeight, mExternalWindowParent, nullptr, mInstance, nullptr);
  } else {
    mWindow = CreateWindowExA(exStyle, gWindowClassName.CStr(), title, style, 0, 0, kWindowWidth, kWindowHeight,
                              mExternalWindowParent, nullptr, mInstance, nullptr);
  }
  if (!mWindow) {
    LogPrintf("The engine window could not be created (error %u)", GetLastError());
    return;
  }

  mHostWindow = GetParent(mWindow);
  // Window handles have only 32 significant bits even in 64-bit processes, so the narrowing loses
  // nothing.
  SetSetting("hwnd", TStr::Format("%d", static_cast<i32>(reinterpret_cast<intptr_t>(mWindow))));

  if (mFixedClientSize) {
    RECT outer{0, 0, kWindowWidth, kWindowHeight};
    // Grows the client rectangle to the outer one, so left and top may turn negative: with a frame
    // of 8, the width is 488 - (-8) = 496.
    AdjustWindowRectEx(&outer, style, FALSE, exStyle);
    SetWindowPos(mWindow, nullptr, 0, 0, outer.right - outer.left, outer.bottom - outer.top,
                 SWP_NOMOVE | SWP_NOZORDER);
    ShowWindow(mWindow, SW_SHOWNORMAL);
  }

  if (HMENU menu = GetSystemMenu(mWindow, FALSE)) {
    EnableMenuItem(menu, SC_SIZE, MF_BYCOMMAND | MF_GRAYED);
    // By position, these are Restore, Move, Size and Minimize in a standard system menu; Close
    // stays usable.
    for (UINT item = 0; item < 4; ++item) EnableMenuItem(menu, item, MF_BYPOSITION | MF_GRAYED);
  }

  // Messages sent during creation came before this point and got default handling, so they raised
  // no notices.
  TPlatform* platform = TPlatform::GetInstance();
  if (mUtf8Mode)
    SetWindowLongPtrW(mWindow, 0, reinterpret_cast<LONG_PTR>(platform));
  else
    SetWindowLongPtrA(mWindow, 0, reinterpret_cast<LONG_PTR>(platform));
  SetActiveWindow(mWindow);
}

void TPlatformData::DestroyMainWindow() {
  if (!mWindow) return;
  // A window that outlives the platform ("--axtest") must not point at it any more.
  SetWindowLongPtrA(mWindow, 0, 0);
  // With the pointer cleared first, the WM_DESTROY sent from here gets default handling and posts
  // no quit message.
  if (mWindow != mExternalWindowParent) DestroyWindow(mWindow);
  mWindow = nullptr;
}
