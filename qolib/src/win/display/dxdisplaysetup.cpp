// Creating and re-creating the display: the forced full-screen cases, the fall-backs
// between window and full screen, the user's messages and the device's default state.
#include "core/base/log.h"
#include "platform/win32/processexit.h"
#include "platform/win32/winuser.h"
#include "win/display/directx.h"
#include "win/display/displaylinks.h"
#include "win/display/dxcursor.h"
#include "win/display/dxdisplayhandler.h"
#include "win/display/dxmouselock.h"
#include "win/display/dxtexturedata.h"
#include "win/shell/settings.h"

namespace {

constexpr const char* kOutOfMemoryText =
    "You cannot run this application at your current screen resolution or bit depth (out of memory). Change your "
    "display settings and run again. Closing other applications might also help.";
constexpr const char* kOutOfMemoryEmbeddedText =
    "You cannot run this application at your current screen resolution or bit depth (out of memory). Change your "
    "display settings and run again.";
constexpr const char* kPalettedText =
    "You cannot run this application when your video mode is 8 bits or less. Change your display settings and run "
    "again.";
constexpr const char* kTooSmallText =
    "You cannot run this application at your current screen resolution. Change your display settings and run again.";
constexpr const char* kReconfigureText =
    "Your video card doesn't have enough memory in the current mode. Changing to another mode. This setting will be "
    "saved so you won't see this box again. This will take less than a minute. Press OK to continue.";
constexpr const char* kNeeds256Text =
    "DirectX requires that you have your screen set to 256 color mode or higher for any DirectX application to run. "
    "Please go to your control panel and select 256 color mode or install new video drivers to run this game. "
    "Exiting.";
constexpr const char* kFallbackFailedText =
    "Failed to initialize window. Please try running the game again. If that doesn't help, try changing the screen "
    "resolution and color depth. If that fails, then your video card does not support this game.";

constexpr LONG kChildStyle = LONG(WS_CHILD | WS_VISIBLE);
constexpr LONG kWindowStyle = LONG(WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX);

// Never returns, so the callers below need no branch after it.
[[noreturn]] void ShowAndExit(const char* text) {
  MessageBoxA(nullptr, text, "Error", MB_ICONEXCLAMATION);
  QoFatalExit(UINT(-1));
}

}  // namespace


// Settles the mode first, with several cases turning a window into full screen, then tears down
// the old display, creates the new one and sets its defaults. A failed creation goes to
// SetDisplayFailed, which may call back in here with the other mode. With force false, an inactive
// application or an unchanged size and mode ends the call early.
void TDXDisplayHandler::SetDisplay(i32 width, i32 height, bool fullScreen, bool force, bool quiet, bool childWindow) {
  TDXDisplayData& d = *mData;
  TDisplayPlatform& platform = GetDisplayPlatform();
  // IsReady answers false from here on. It turns true again at the very end or on the
  // unchanged-display path; the other early returns leave it false.
  d.mInitialised = false;
  // Held for the whole call, since the cursor draws on surfaces that are about to be replaced.
  TDXMouseLock lock(d.mContext->GetMouseMutex(), false);
  // SetDisplayFailed clears this flag before it calls SetDisplay again; otherwise its retry would
  // just sleep here and return.
  if (d.mInSetDisplay) {
    platform.Sleep(50);
    return;
  }
  TReentryGuard guard(&d.mInSetDisplay);

  // Asks for a quiet window, though the low-memory, palette and size checks further down can still
  // force full screen.
  if (platform.IsQuarvMode()) {
    fullScreen = false;
    quiet = true;
  }
  if (!platform.Exists()) return;
  if (platform.IsMinimised()) {
    platform.Sleep(100);
    return;
  }
  HWND window = platform.GetEngineWindow();
  HWND parent = platform.GetExternalParent();

  if (d.mLowMemoryVideo) {
    // A host window cannot go full screen, so low memory leaves no mode to run in.
    if (platform.IsHostWindowMode()) ShowAndExit(kOutOfMemoryText);
    LogPrintf("SetDisplay Forcing Fullscreen (MEMORY)");
    fullScreen = true;
  }

  bool active = platform.IsActive();
  if (!active && !force) return;

  if (platform.IsEmbedded()) {
    if (parent && !IsWindow(parent)) {
      LogPrintf("Error: mExternalWindowParent is lost, exiting!");
      QoFatalExit(UINT(-1));
    }
    if (parent) {
      if (fullScreen) {
        // A full-screen window must be top level, so it is detached from the host. The way back
        // attaches it again and fits it to the parent's client area.
        SetParent(window, nullptr);
      } else {
        SetParent(window, parent);
        // Changes the creation flags below and skips the centring, showing and activating that a
        // top-level window gets.
        childWindow = true;
        SetWindowLongA(window, GWL_EXSTYLE, 0);
        SetWindowLongA(window, GWL_STYLE, kChildStyle);
        RECT client{};
        GetClientRect(parent, &client);
        MoveWindow(window, 0, 0, client.right - client.left, client.bottom - client.top, TRUE);
      }
      d.mContext->SetClipWindow(window);
      SetWindowLongA(window, GWL_EXSTYLE, fullScreen ? LONG(WS_EX_TOPMOST) : 0);
      SetWindowLongA(window, GWL_STYLE, fullScreen ? LONG(WS_POPUP) : kChildStyle);
    } else {
      d.mContext->SetClipWindow(nullptr);
    }
  }

  if (d.mFatal) QoFatalExit(UINT(-1));

  // Embedded: no re-creation in the millisecond of a broken mark (or a clock gone back).
  if (parent && d.mBroken && d.mBrokenTime - platform.GetTime() < 1000u) return;

  d.mWorkingCount = 0;
  // Here -1 is the value that allows a window; with another value a standalone program is forced
  // to full screen and an embedded one exits with a message.
  if (!fullScreen && d.mContext->GetDesktopColors() != -1) {
    if (parent) ShowAndExit(kPalettedText);
    LogPrintf("SetDisplay Forcing Fullscreen (PALLETTED)");
    fullScreen = true;
  }

  // The comparison uses the mode as already changed by the memory and palette checks, not the one
  // the caller asked for.
  if (fullScreen == d.mFullScreen && width == d.mWindowRect.GetWidth() && height == d.mWindowRect.GetHeight() &&
      !force) {
    d.mInitialised = true;
    return;
  }

  if (!fullScreen) {
    if (!platform.IsHostWindowMode()) {
      f32 scale = platform.GetViewportScale();
      // The desktop must hold the scaled size: 800x600 at scale 1.25 is tested as 1000x750.
      i32 scaledWidth = static_cast<i32>(static_cast<f32>(width) * scale);
      i32 scaledHeight = static_cast<i32>(static_cast<f32>(height) * scale);
      if (d.mContext->IsDesktopTooSmall(scaledWidth, scaledHeight)) {
        if (parent) ShowAndExit(kTooSmallText);
        LogPrintf("SetDisplay Forcing Fullscreen (SMALL)");
        fullScreen = true;
      }
    }
    // Tested again on fullScreen, because the size check just above may have switched it already.
    // Host windows skip the size check but not this one.
    if (!fullScreen && d.mContext->IsWindowedOutOfVideoMemory()) {
      if (parent) ShowAndExit(kOutOfMemoryEmbeddedText);
      LogPrintf("SetDisplay Forcing Fullscreen (MEMORY)");
      fullScreen = true;
    }
  }

  // Re-creation.
  platform.ReleaseAllAssets();
  platform.SetDisplayChanged();
  // An embedded window got its styles in the branch above, so just a standalone one is styled
  // here.
  if (!parent) {
    SetWindowLongA(window, GWL_EXSTYLE, LONG(WS_EX_APPWINDOW | (fullScreen ? WS_EX_TOPMOST : 0u)));
    SetWindowLongA(window, GWL_STYLE, fullScreen ? LONG(WS_POPUP) : kWindowStyle);
  }
  d.mFullScreen = fullScreen;
  // All four rectangles start as the full unscaled area, so an earlier clip or viewport does not
  // carry over.
  d.mViewport = d.mWindowRect = d.mScreenRect = d.mClipRect = TRect(0, 0, width, height);
  d.mDirectDraw = nullptr;
  d.mDirect3D = nullptr;
  d.mDevice = nullptr;
  // The old mark must go before creation, or the IsDeviceValid call below would reject the new
  // device.
  d.mBroken = false;
  SetSetting("dxbroken", "0");
  // The cursor lets go of its surfaces before the context releases the display they belong to.
  d.mCursor->OnRelease();
  d.mContext->Release();
  // Set by OnOutOfVideoMemory. Clearing it here shows the box once per switch and lets later calls
  // to Restore try the plain path again.
  if (d.mReconfigure) {
    MessageBoxA(window, kReconfigureText, "Reconfiguring", MB_ICONEXCLAMATION);
    d.mReconfigure = false;
  }
  i32 bits = d.mLowMemoryVideo ? 16 : 32;
  // The value 2 is added for a child window and 4 for antialiasing. A child window with the
  // antialias hint asks for 7 and, if that fails, retries with 3.
  u32 flags = childWindow ? 3u : 1u;
  if (d.mHintAntialias) flags |= 4u;
  // What the context reads while it creates the display.
  d.mContext->SetClipWindow(parent ? window : nullptr);
  d.mContext->SetWaitForVerticalBlank(IsEnabled("vsync"));
  TDxTextureData::ClearAlphaFormatCache();
  bool created = d.mContext->Create(window, fullScreen, width, height, bits, flags);
  // Runs at most once, since it clears the bit it tests. The hint is dropped as well, so later
  // set-ups do not ask for antialiasing again.
  while (!created && (flags & 4u)) {
    d.mAntialias = d.mHintAntialias = false;
    flags &= ~4u;
    created = d.mContext->Create(window, fullScreen, width, height, bits, flags);
  }
  if (!created) {
    SetDisplayFailed(width, height, fullScreen, quiet, active);
    return;
  }

  // After a successful creation.
  d.mInFallback = false;
  RECT windowRect{};
  GetWindowRect(window, &windowRect);
  if (!childWindow) {
    // A window at exactly 0,0 is taken as not yet placed and is centred; one standing elsewhere
    // keeps its position.
    if (!fullScreen && windowRect.left == 0 && windowRect.top == 0) CentreWindowOnMonitor(window);
    ShowWindow(window, SW_SHOW);
    if (fullScreen) SetActiveWindow(window);
  }
  d.mDirectDraw = d.mContext->GetDirectDraw();
  d.mDirect3D = d.mContext->GetDirect3D();
  TDxTextureData::ClearAlphaFormatCache();
  d.mDevice = d.mContext->GetDevice();
  if (d.mDevice) {
    D3DDEVICEDESC7 caps{};
    CheckDeviceCall(d.mDevice->GetCaps(&caps), __LINE__);
    d.mSeparateTextureMemory = (caps.dwDevCaps & D3DDEVCAPS_SEPARATETEXTUREMEMORIES) != 0;
    d.mNoSpecular = (caps.dpcTriCaps.dwShadeCaps & D3DPSHADECAPS_SPECULARGOURAUDRGB) == 0;
    // A small aspect limit counts as square only: a device reporting 8 is treated so even without
    // the flag, and a reported 0 is too.
    d.mSquareTextures = (caps.dpcTriCaps.dwTextureCaps & D3DPTEXTURECAPS_SQUAREONLY) != 0 ||
                        caps.dwMaxTextureAspectRatio < 64;
    IDirectDrawSurface7* target = nullptr;
    CheckDeviceCall(d.mDevice->GetRenderTarget(&target), __LINE__);
    // The device keeps its own reference; the handler borrows the pointer.
    if (target) target->Release();
    d.mRenderTarget = d.mScreenRenderTarget = target;
    ApplyDefaultDeviceState();
  }
  if (platform.HasAssets() && platform.HasWindowManager() && !platform.IsMovieWindowShown())
    d.mCursor->Present();
  // If an interface is missing, IsDeviceValid has marked the display broken and mInitialised stays
  // false.
  if (!IsDeviceValid()) return;

  // A new device does not carry over the old one's matrices, light or material, so they are set
  // before assets return.
  SetWorldMatrix(TMat4());
  SetViewMatrix(TMat4());
  SetPerspective(0.1f, 1000.0f, 0.7853982f, 0.0f);
  SetAmbient(TColor(1, 1, 1, 1));
  TDXMaterial material;
  material.diffuse = TColor(1, 1, 1, 1);
  material.ambient = TColor(0.5f, 0.5f, 0.5f, 1);
  material.specular = TColor(1, 1, 1, 1);
  material.emissive = TColor(0, 0, 0, 1);
  material.power = 1.0f;
  SetMaterial(material);

  static bool sCursorDefaulted = false;
  // The default cursor is set at most once per process, and not when a cursor texture is already
  // there.
  if (!sCursorDefaulted && !d.mCursor->GetMouseTexture()) {
    sCursorDefaulted = true;
    platform.SetCursorImage(TTextureRef(), 2, 2, false);
  }
  RestoreAssets();
  platform.SetWindowsDirty();
  // Remembered so that a later full-screen failure is treated as passing, not as a card that
  // cannot do it.
  if (fullScreen) d.mWasFullScreen = true;
  DWORD hertz = 0;
  if (d.mDirectDraw) {
    d.mDirectDraw->GetMonitorFrequency(&hertz);
    SetSetting("monitorfrequency", TStr::Format("%d", static_cast<i32>(hertz)));
    DDSURFACEDESC2 mode{};
    // DirectDraw rejects the structure unless its size is filled in. If the query fails, mBitDepth
    // keeps its earlier value.
    mode.dwSize = sizeof mode;
    if (d.mDirectDraw->GetDisplayMode(&mode) == DD_OK) d.mBitDepth = static_cast<i32>(mode.ddpfPixelFormat.dwRGBBitCount);
  }
  // Last on purpose: IsReady stays false until the states, assets and settings are in place.
  d.mInitialised = true;
}

// Gives a fresh device its base state. A failing call is logged and the rest still run.
void TDXDisplayHandler::ApplyDefaultDeviceState() {
  SetRenderState(D3DRENDERSTATE_AMBIENT, 0xFFFFFFFFu, __LINE__);
  SetZEnable(true);
  SetZWrite(true);
  SetRenderState(D3DRENDERSTATE_COLORVERTEX, 1, __LINE__);
  SetRenderState(D3DRENDERSTATE_LIGHTING, 1, __LINE__);
  SetRenderState(D3DRENDERSTATE_NORMALIZENORMALS, 1, __LINE__);
  // The four colour sources are the material, so colours stored in vertices do not affect the
  // lighting result.
  SetRenderState(D3DRENDERSTATE_DIFFUSEMATERIALSOURCE, D3DMCS_MATERIAL, __LINE__);
  SetRenderState(D3DRENDERSTATE_AMBIENTMATERIALSOURCE, D3DMCS_MATERIAL, __LINE__);
  SetRenderState(D3DRENDERSTATE_SPECULARMATERIALSOURCE, D3DMCS_MATERIAL, __LINE__);
  SetRenderState(D3DRENDERSTATE_EMISSIVEMATERIALSOURCE, D3DMCS_MATERIAL, __LINE__);
  // Ordinary transparency: with alpha 0.25 the result is a quarter source and three quarters of
  // what was there.
  SetRenderState(D3DRENDERSTATE_SRCBLEND, D3DBLEND_SRCALPHA, __LINE__);
  SetRenderState(D3DRENDERSTATE_DESTBLEND, D3DBLEND_INVSRCALPHA, __LINE__);
  SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, 1, __LINE__);
  SetRenderState(D3DRENDERSTATE_WRAP0, 0, __LINE__);
  SetStageState(D3DTSS_MAGFILTER, D3DTFG_LINEAR, __LINE__);
  SetStageState(D3DTSS_MINFILTER, D3DTFN_LINEAR, __LINE__);
  SetStageState(D3DTSS_MIPFILTER, D3DTFP_LINEAR, __LINE__);
  SetStageState(D3DTSS_COLORARG1, D3DTA_TEXTURE, __LINE__);
  SetStageState(D3DTSS_COLORARG2, D3DTA_CURRENT, __LINE__);
  // Texture and incoming colour are multiplied, so a white vertex or material leaves the texture
  // unchanged.
  SetStageState(D3DTSS_COLOROP, D3DTOP_MODULATE, __LINE__);
  SetStageState(D3DTSS_ALPHAARG1, D3DTA_TEXTURE, __LINE__);
  SetStageState(D3DTSS_ALPHAARG2, D3DTA_CURRENT, __LINE__);
  SetStageState(D3DTSS_ALPHAOP, D3DTOP_MODULATE, __LINE__);
  SetRenderState(D3DRENDERSTATE_ALPHATESTENABLE, 1, __LINE__);
  SetRenderState(D3DRENDERSTATE_ALPHAREF, 1, __LINE__);
  // With reference 1, pixels of alpha 0 are discarded and those from 1 to 255 are kept.
  SetRenderState(D3DRENDERSTATE_ALPHAFUNC, D3DCMP_GREATEREQUAL, __LINE__);
  SetRenderState(D3DRENDERSTATE_SHADEMODE, D3DSHADE_GOURAUD, __LINE__);
}

// Sorts the failure by cause: exit for a palette that is too small, a broken mark where a later
// retry may work, otherwise one try in the other mode. The order matters, since an embedded window
// must leave before the fall-backs, which could take it full screen.
void TDXDisplayHandler::SetDisplayFailed(i32 width, i32 height, bool fullScreen, bool quiet, bool active) {
  TDXDisplayData& d = *mData;
  TDisplayPlatform& platform = GetDisplayPlatform();
  HWND window = platform.GetEngineWindow();
  if (d.mContext->IsPaletteTooSmall()) {
    if (!quiet) MessageBoxA(nullptr, kNeeds256Text, "Error", MB_OK);
    d.mFatal = true;
    QoFatalExit(UINT(-1));
  }
  if (platform.GetExternalParent()) {
    MarkBroken();
    return;
  }
  // Full screen has worked before in this run, so the display is marked broken instead of falling
  // back to a window.
  if (d.mWasFullScreen && fullScreen) {
    MarkBroken();
    platform.Sleep(150);
    return;
  }
  bool foreground = GetForegroundWindow() == window;
  // Creation may fail merely because another program is in front. A retry inside a fall-back skips
  // this test, so its failure is not put down to that.
  if (!d.mInFallback && !(active && foreground)) {
    LogPrintf("SetDisplay marking DirectX Broken: %s, %s", active ? "ACTIVE" : "INACTIVE",
              foreground ? "FOREGROUND" : "BACKGROUND");
    MarkBroken();
    return;
  }
  if (!fullScreen) {
    const char* cause = nullptr;
    if (d.mContext->GetDesktopColors() != -1)
      cause = "Cannot run in 256 color mode or lower in a window. Switching to full screen.";
    else if (d.mContext->IsDesktopTooSmall(width, height))
      cause = "Cannot run in a window when your desktop is set to 800x600 or lower resolution. Switching to full "
              "screen.";
    else if (d.mContext->IsWindowedOutOfVideoMemory())
      cause = "Cannot run in a window: Insufficient video memory. Switching to full screen.";
    if (cause) {
      if (!quiet) MessageBoxA(nullptr, cause, "Error", MB_OK);
      // Set before the nested call, so that a second failure reaches the final message instead of
      // switching modes endlessly.
      d.mInFallback = true;
      d.mInSetDisplay = false;
      SetDisplay(width, height, true, true, false, false);
      return;
    }
  }
  // Both modes have now failed. The quit message ends the message loop, and mFatal makes a further
  // SetDisplay exit at once.
  if (d.mInFallback) {
    LogPrintf("ERROR FALLBACK FAILED");
    MessageBoxA(window, kFallbackFailedText, "Error", MB_ICONHAND);
    PostQuitMessage(0);
    d.mFatal = true;
    return;
  }
  d.mInFallback = true;
  d.mInSetDisplay = false;
  if (fullScreen) {
    SetDisplay(width, height, false, true, false, false);
    if (!quiet)
      MessageBoxA(nullptr, "Failed to initialize full screen mode. Your video card is not supported. Trying to run in "
                  "a window.", "Error", MB_OK);
  } else {
    if (!quiet) MessageBoxA(nullptr, "Failed to initialize windowed mode. Trying full screen.", "Error", MB_OK);
    // Not forced, unlike the other retries, so SetDisplay returns early if the application has
    // become inactive by then.
    SetDisplay(width, height, true, false, false, false);
  }
}

void TDXDisplayHandler::CentreWindowOnMonitor(HWND window) {
  RECT rect{};
  if (!GetWindowRect(window, &rect)) return;
  MONITORINFO info{};
  info.cbSize = sizeof info;
  if (!GetMonitorInfoA(MonitorFromRect(&rect, MONITOR_DEFAULTTONEAREST), &info)) return;
  const RECT& area = info.rcMonitor;
  LONG w = rect.right - rect.left, h = rect.bottom - rect.top;
  LONG aw = area.right - area.left, ah = area.bottom - area.top;
  // A window larger than the monitor stays where it is; centring would push its title bar off the
  // screen.
  if (aw < w || ah < h) return;
  // Adding the monitor's own origin keeps the window on the monitor it is on. An 800x600 window on
  // a 1920x1080 monitor at 0,0 goes to 560,240.
  LONG left = area.left + LONG(u32(aw - w) / 2u);
  LONG top = area.top + LONG(u32(ah - h) / 2u);
  SetWindowPos(window, nullptr, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// Refuses a window where SetDisplay would turn the request back into full screen. True means that
// the switch was asked for, not that it happened: the call is not forced, so an inactive
// application keeps its mode.
bool TDXDisplayHandler::SetFullScreen(bool fullScreen) {
  TDXDisplayData& d = *mData;
  if (!fullScreen) {
    if (d.mContext->GetDesktopColors() != -1) return false;
    if (d.mContext->IsDesktopTooSmall(d.mWindowRect.GetWidth(), d.mWindowRect.GetHeight())) return false;
    if (d.mContext->IsWindowedOutOfVideoMemory() || d.mLowMemoryVideo) return false;
  }
  SetDisplay(d.mWindowRect.GetWidth(), d.mWindowRect.GetHeight(), fullScreen, false, false, false);
  return true;
}
