/*
 * Connects the DirectX display code to one display handler. THandlerHost turns the questions asked
 * through DxHost() into calls on that handler, on its display data, on the display platform or on
 * the global settings functions. Calls it does not override, such as DesktopCaps and
 * ReleaseTextureMemory, still run in the TDxHost base. InstallHandlerHost builds the single
 * instance and registers it; RemoveHandlerHost undoes both, after which the default host answers
 * again.
 */
#include "win/display/dxhandlerhost.h"

#include "platform/win32/winuser.h"
#include "win/display/directx.h"
#include "win/display/displaylinks.h"
#include "win/display/dxdisplayhandler.h"
#include "win/display/dxhost.h"
#include "win/shell/settings.h"

namespace {

class THandlerHost : public TDxHost {
 public:
  explicit THandlerHost(TDXDisplayHandler* handler) : mHandler(handler) {}

  TStr GetSetting(const TStr& key, const TStr& defaultValue) override { return ::GetSetting(key, defaultValue); }
  void SetSetting(const TStr& key, const TStr& value) override { ::SetSetting(key, value); }
  void OnOutOfVideoMemory() override { GetDisplayPlatform().OnOutOfVideoMemory(); }
  bool HasExternalParentWindow() override { return GetDisplayPlatform().GetExternalParent() != nullptr; }
  bool IsHostWindowMode() override { return GetDisplayPlatform().IsHostWindowMode(); }
  bool IsActiveXMode() override { return GetDisplayPlatform().IsEmbedded(); }
  int SystemMetric(TDxMetric metric) override {
    // Indexed by the TDxMetric value, so the order must match the enum: kSmCxFrame is 2 and picks
    // SM_CXFRAME. A new metric needs an entry at the same position.
    static const int kIndex[] = {SM_CXSCREEN, SM_CYSCREEN, SM_CXFRAME, SM_CYFRAME, SM_CXEDGE, SM_CYEDGE, SM_CYCAPTION};
    return GetSystemMetrics(kIndex[metric]);
  }
  f32 ViewportScale() override { return GetDisplayPlatform().GetViewportScale(); }
  // The window keeps its own style; its outer size grows by the frame around the client.
  void FitWindow(HWND window, int width, int height) override {
    if (!IsWindow(window)) return;
    // Starts as the client area and becomes the outer one. With a 4 pixel frame and a 20 pixel
    // caption, 640 x 480 turns into {-4, -24, 644, 484}, hence the subtractions that give 648 x
    // 508.
    RECT outer{0, 0, width, height};
    AdjustWindowRectEx(&outer, static_cast<DWORD>(GetWindowLongA(window, GWL_STYLE)), FALSE,
                       static_cast<DWORD>(GetWindowLongA(window, GWL_EXSTYLE)));
    SetWindowPos(window, nullptr, 0, 0, outer.right - outer.left, outer.bottom - outer.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  void MessageBox(const char* text, const char* caption, u32 flags) override {
    MessageBoxA(nullptr, text, caption, flags);
  }

  IDirectDraw7* DirectDraw() override { return Data()->mDirectDraw; }
  IDirect3DDevice7* Device() override { return Data()->mDevice; }
  IDirectDrawSurface7* ScreenSurface() override { return Data()->mScreenRenderTarget; }
  bool IsDeviceValid() override { return mHandler->IsDeviceValid(); }
  bool SquareTexturesOnly() override { return Data()->mSquareTextures; }
  bool SeparateTextureMemories() override { return Data()->mSeparateTextureMemory; }
  bool NoSixteenBitRenderTargets() override { return Data()->mContext->NoSixteenBitRenderTargets(); }
  void MarkBroken() override { mHandler->MarkBroken(); }
  void MarkBrokenThrottled() override { mHandler->MarkBrokenThrottled(); }
  void SwitchRenderTarget(IDirectDrawSurface7* current, IDirectDrawSurface7* surface) override {
    // A trial switch: the texture data only learns whether the device takes the surface.
    mHandler->SetRenderTargetSurface(current, surface);
    mHandler->SetRenderTargetSurface(surface, current);
  }
  // Kept in the handler's own flag, so a change made here also changes what the handler itself
  // reads.
  void SetLowMemoryChip(bool on) override { mHandler->mExpandIndexedDraws = on; }
  bool IsLowMemoryChip() override { return mHandler->mExpandIndexedDraws; }
  void SetForced16Bit() override { Data()->mLowMemoryVideo = true; }

 private:
  TDXDisplayData* Data() { return mHandler->GetData(); }
  // Not owned; the handler must outlive this host or be removed through RemoveHandlerHost first.
  TDXDisplayHandler* mHandler;
};

THandlerHost* gHost = nullptr;

}  // namespace

void InstallHandlerHost(TDXDisplayHandler* handler) {
  delete gHost;
  gHost = new THandlerHost(handler);
  SetDxHost(gHost);
}

void RemoveHandlerHost(TDXDisplayHandler*) {
  // Unregistered before the delete, so DxHost() cannot return a destroyed object.
  SetDxHost(nullptr);
  delete gHost;
  gHost = nullptr;
}
