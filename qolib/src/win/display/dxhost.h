// What the DirectX display code needs from the platform shell and the display handler.
// The platform and the handler install their own host when they exist; until then (and
// in tests) the base class answers with plain defaults. One process-wide instance.
#pragma once

#include <map>
#include <vector>

#include "core/base/qotypes.h"
#include "core/base/tstr.h"
#include "platform/ddraw/d3d.h"

// GetSystemMetrics indices the display code asks for.
enum TDxMetric { kSmCxScreen, kSmCyScreen, kSmCxFrame, kSmCyFrame, kSmCxEdge, kSmCyEdge, kSmCyCaption };

class TDxHost {
 public:
  virtual ~TDxHost() = default;

  // --- platform shell ---
  virtual TStr GetSetting(const TStr& key, const TStr& defaultValue);
  virtual void SetSetting(const TStr& key, const TStr& value);
  bool IsEnabled(const TStr& key) { return GetSetting(key, TStr("")).ToInt() != 0; }
  virtual void OnOutOfVideoMemory() { ++mOutOfVideoMemoryReports; }
  virtual bool IsActiveXMode() { return false; }
  virtual bool HasExternalParentWindow() { return false; }
  virtual bool IsHostWindowMode() { return false; }
  virtual f32 ViewportScale() { return 1.0f; }
  virtual int SystemMetric(TDxMetric metric);
  virtual int DesktopCaps(int index);  // HORZRES, VERTRES, NUMCOLORS of a screen DC
  // A window's client rectangle in screen coordinates; false when unknown.
  virtual bool GetClientRectOnScreen(HWND window, RECT* out);
  // Gives a window the windowed-display style and the client size width x height,
  // inside the work area (a window without a native counterpart is left alone).
  virtual void FitWindow(HWND, int, int) {}
  virtual void InvalidateAllWindows();
  virtual void MessageBox(const char* text, const char* caption, u32 flags);

  // --- display handler ---
  virtual IDirectDraw7* DirectDraw() { return mDirectDraw; }
  virtual IDirect3DDevice7* Device() { return mDevice; }
  virtual IDirectDrawSurface7* ScreenSurface() { return mScreen; }
  virtual bool IsDeviceValid() { return !mBroken && mDirectDraw && mDevice; }
  virtual bool SquareTexturesOnly() { return mSquareOnly; }
  virtual bool SeparateTextureMemories() { return mSeparateTextureMemories; }
  virtual bool NoSixteenBitRenderTargets() { return mNoSixteenBitTargets; }
  virtual void ReleaseTextureMemory(u32 bytes) { mTextureMemoryReleased += bytes; }
  virtual void MarkBroken() { mBroken = true; }
  virtual void MarkBrokenThrottled() { mBroken = true; }
  // Makes the device render into `surface` and then back into `current`.
  virtual void SwitchRenderTarget(IDirectDrawSurface7* current, IDirectDrawSurface7* surface);
  virtual void SetLowMemoryChip(bool on) { mLowMemoryChip = on; }
  virtual bool IsLowMemoryChip() { return mLowMemoryChip; }
  virtual void SetForced16Bit() { mForced16Bit = true; }

  // --- state of the default host (tests read and set it) ---
  std::map<TStr, TStr> mSettings;
  int mOutOfVideoMemoryReports = 0;
  struct TBox {
    TStr text, caption;
    u32 flags;
  };
  std::vector<TBox> mMessageBoxes;
  IDirectDraw7* mDirectDraw = nullptr;
  IDirect3DDevice7* mDevice = nullptr;
  IDirectDrawSurface7* mScreen = nullptr;
  bool mBroken = false;
  bool mSquareOnly = false;
  bool mSeparateTextureMemories = false;
  bool mNoSixteenBitTargets = false;
  bool mLowMemoryChip = false;
  bool mForced16Bit = false;
  u32 mTextureMemoryReleased = 0;
  int mRenderTargetSwitches = 0;
};

// The host in use (never null) and its replacement (null: the default host).
TDxHost* DxHost();
void SetDxHost(TDxHost* host);

// The engine's DirectX error line: an out-of-video-memory result is reported first;
// any non-zero result is logged with the unit and line. Returns hr.
HRESULT DxCheck(HRESULT hr, const char* unit, int line);
