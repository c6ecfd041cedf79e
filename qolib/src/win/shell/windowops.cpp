// The platform's operations on its window: display mode, cursor, relative mouse,
// foreground, full screen, clipboard, title, links and the host window.
#include <cstring>
#include <string>

#include "core/files/utf16.h"
#include "platform/win32/handleapi.h"
#include "platform/win32/shellapi.h"
#include "platform/win32/winbase.h"
#include "platform/win32/winuser.h"
#include "win/shell/clipboardtext.h"
#include "win/shell/commandline.h"
#include "win/shell/displayseam.h"
#include "win/shell/platformdata.h"
#include "win/shell/rendererseam.h"
#include "win/shell/systemcursor.h"
#include "win/shell/windowsystemseam.h"

namespace {

// The host window's messages.
constexpr UINT kHostFullScreenMessage = 1024;  // wParam 1 or 0: the wanted state
constexpr UINT kDisplayTimerMs = 250;          // the loop wakes at least four times a second

// Cuts towards zero: 5 at scale 1.5 gives 7.
i32 Scale(i32 value, f32 scale) { return static_cast<i32>(value * scale); }

}  // namespace

bool TPlatformData::IsHostWindowMode() { return IsHostWindowCommandLine(gCommandLine); }

// Waits until the host has handled the message. A result of 0 can mean that there is no host
// window or that the host answered 0.
LRESULT TPlatformData::SendToHost(UINT message, WPARAM wParam, LPARAM lParam) {
  return mHostWindow ? SendMessageA(mHostWindow, message, wParam, lParam) : 0;
}

void TPlatformData::SetDisplayMode(i32 w, i32 h, bool fullScreen) {
  // The host does the full-screen switch itself, so the display below is set up windowed and the
  // wanted state is remembered in mHostFullScreen.
  if (IsHostWindowMode()) {
    SendToHost(kHostFullScreenMessage, fullScreen ? 1 : 0, 0);
    mHostFullScreen = fullScreen;
    fullScreen = false;
  }
  mViewportScale = 1.0f;
  if (mEmbedded) {
    RECT client{};
    if (mExternalWindowParent && GetClientRect(mExternalWindowParent, &client) && w > 0) {
      // Only the width counts: a parent 1600 pixels wide and a w of 800 give 2.0. The test of w
      // above prevents a division by zero.
      mViewportScale = static_cast<f32>(client.right - client.left) / static_cast<f32>(w);
      mViewportScaleY = mViewportScale;
    }
    fullScreen = false;
  }
  TDisplaySeam& display = GetDisplaySeam();
  display.SetDisplay(w, h, fullScreen, mExternalWindowParent != nullptr);
  display.CalibrateTexelOffset();
  // The timer has the same identifier each time, so a repeated call replaces it and timers do not
  // pile up.
  if (mWindow) SetTimer(mWindow, 0, kDisplayTimerMs, nullptr);
}

bool TPlatformData::GetViewportScale(f32* scale) const {
  *scale = mViewportScale;
  // The scale is written in both cases; the result only says whether the window is embedded.
  return mEmbedded;
}

void TPlatformData::SetCursorImage(std::shared_ptr<TTexture> image, i32 hotX, i32 hotY, bool direct) {
  // A direct image goes straight to the display and leaves the remembered cursor as it is.
  if (direct) {
    GetDisplaySeam().SetMouseImage(image, hotX, hotY);
    return;
  }
  mCursorImage = image;
  mCursorHotX = hotX;
  mCursorHotY = hotY;
  // While the cursor is hidden, the image and hot spot are only remembered.
  if (!mCursorVisible) return;
  if (!image) {
    // Loaded when first needed and then kept; after a failed load the next call tries again.
    if (!mSystemCursor) mSystemCursor = GetRendererSeam().LoadPlainTexture(kSystemCursorFileName);
    image = mSystemCursor;
  }
  GetDisplaySeam().SetMouseImage(image, hotX, hotY);
  // With a class cursor set, Windows would put its own pointer back whenever the mouse moves over
  // the window.
  if (mWindow) SetClassLongPtrA(mWindow, GCLP_HCURSOR, 0);
}

void TPlatformData::ShowCursor(bool show) {
  if (show == mCursorVisible) return;
  mCursorVisible = show;
  GetDisplaySeam().ShowMouse(show);
}

void TPlatformData::SetCursorPos(const TPoint* p) {
  // The point is in unscaled window coordinates: with the origin at (100, 50) and scale 2, (10,
  // 20) goes to (120, 90) on the screen.
  const TPoint origin = GetDisplaySeam().GetWindowOrigin();
  ::SetCursorPos(origin.x + Scale(p->x, mViewportScale), origin.y + Scale(p->y, mViewportScale));
}

void TPlatformData::SetMouseMode(i32 mode) {
  // Mode 1 centres the mouse; other values do nothing.
  if (mode != 1) return;
  TRect screen;
  if (!mWindowManager || !GetWindowSystemSeam().GetScreenRect(mWindowManager, &screen)) {
    // Without a screen window the display's size stands for it.
    bool full = false;
    // Only right and bottom are filled in below, so left and top must be zero.
    screen = TRect();
    if (!GetDisplaySeam().GetDisplaySize(&screen.right, &screen.bottom, &full)) return;
  }
  mMouseCentre = TPoint(screen.right / 2, screen.bottom / 2);
  // Keeps the divisions below from dividing by zero.
  const f32 scale = mViewportScale != 0.0f ? mViewportScale : 1.0f;
  // The centre after a trip to whole screen pixels and back, which can lose a unit: 401 at scale
  // 1.5 becomes 601, and that becomes 400.
  mMouseCentreScaled = TPoint(static_cast<i32>(Scale(mMouseCentre.x, scale) / scale),
                              static_cast<i32>(Scale(mMouseCentre.y, scale) / scale));
  // This is the member function, not the Win32 one. It applies the scale itself, so it must get
  // the unscaled centre.
  SetCursorPos(&mMouseCentre);
  mMouseLast = mMouseCentre;
}

bool TPlatformData::IsForeground() const {
  HWND foreground = GetForegroundWindow();
  if (!foreground || !mWindow) return false;
  if (foreground == mWindow) return true;
  if (!IsHostWindowMode()) return false;
  // Under a host the engine window can be a child, and then the foreground window is one of its
  // ancestors.
  for (HWND ancestor = GetParent(mWindow); ancestor; ancestor = GetParent(ancestor))
    if (ancestor == foreground) return true;
  return false;
}

void TPlatformData::SetForeground() {
  if (mWindow) SetForegroundWindow(mWindow);
}

bool TPlatformData::IsFullScreen() {
  // The display stays windowed under a host, so its own answer would not show the host's state.
  if (IsHostWindowMode()) return mHostFullScreen;
  return GetDisplaySeam().IsFullScreen();
}

void TPlatformData::GetScreenMode(i32* w, i32* h, bool* fullScreen) {
  *w = 0;
  *h = 0;
  *fullScreen = false;
  GetDisplaySeam().GetDisplaySize(w, h, fullScreen);
  // The size still comes from the display; only the state is the host's.
  if (IsHostWindowMode()) *fullScreen = mHostFullScreen;
}

bool TPlatformData::SetFullScreen(bool fullScreen) {
  TDisplaySeam& display = GetDisplaySeam();
  if (IsHostWindowMode()) {
    SendToHost(kHostFullScreenMessage, fullScreen ? 1 : 0, 0);
    mHostFullScreen = fullScreen;
    // A display that is still full screen by itself has to leave that state, since the host now
    // provides it. The host's reply is not looked at.
    if (display.IsFullScreen()) display.SetFullScreen(false);
    return true;
  }
  return display.SetFullScreen(fullScreen);
}

bool TPlatformData::SetClipboardText(const TStr& text) { return WriteClipboardText(mWindow, text); }

TStr TPlatformData::GetClipboardText() const { return ReadClipboardText(mWindow, mUtf8Mode); }

void TPlatformData::SetWindowTitle(const char* title) {
  if (!mWindow) return;
  // SetWindowTextA reads its text in the ANSI code page, which would garble UTF-8 beyond ASCII, so
  // that text goes through UTF-16.
  if (mUtf8Mode) {
    const std::u16string wide = Utf8ToUtf16(title);
    SetWindowTextW(mWindow, wide.c_str());
  } else {
    SetWindowTextA(mWindow, title);
  }
}

void TPlatformData::OpenUrl(const char* url) {
  // A full-screen host would cover the browser. The root window is minimised because the engine
  // window may be only a child of it.
  if (IsHostWindowMode() && mHostFullScreen && mWindow) ShowWindow(GetAncestor(mWindow, GA_ROOT), SW_MINIMIZE);
  if (!mEmbedded) {
    ShellExecuteA(nullptr, "open", url, nullptr, nullptr, SW_SHOWNORMAL);
    return;
  }
  // The embedding page may name its browser; the shell opens the link with it only when
  // it is a real program, otherwise with the desktop's browser.
  TStr program;
  if (!ParseHostOption(gCommandLine, &program)) program = "iexplore.exe";
  ShellExecuteA(nullptr, "open", program.CStr(), url, nullptr, SW_SHOWNORMAL);
}

bool TPlatformData::IsDisplayUsable() {
  TDisplaySeam& display = GetDisplaySeam();
  // The flip is asked about only when there is a display handler.
  return display.HasDisplayHandler() && display.IsFlipDone();
}
