// The Direct3D 7 device context of the display handler: opens the display, chooses and
// creates the device and its z-buffer, checks and records the adapter, and reports why
// a creation failed so that the handler can fall back between window and full screen.
#pragma once

#include "core/base/qotypes.h"
#include "core/base/tstr.h"
#include "platform/ddraw/d3d.h"
#include "win/display/ddutil.h"

class TDXCursor;

class TDXContext {
 public:
  TDXContext();
  virtual ~TDXContext();
  TDXContext(const TDXContext&) = delete;
  TDXContext& operator=(const TDXContext&) = delete;

  // options: 0x2 leaves the window alone, 0x4 asks for an alpha channel.
  bool Create(HWND window, bool fullScreen, i32 width, i32 height, i32 depth, u32 options);
  void Release();
  void SetDesktopMode(i32 colors, i32 width, i32 height);
  bool IsDesktopTooSmall(i32 width, i32 height) const;
  HRESULT ClearZBuffer(u32 flags);

  bool IsWindowedOutOfVideoMemory() const { return mWindowedOutOfVideoMemory; }
  bool IsPaletteTooSmall() const { return mPaletteTooSmall; }
  bool IsBackBufferInVideoMemory() const { return mBackBufferInVideoMemory; }
  bool IsHardwareDevice() const { return mHardwareDevice; }
  bool NoSixteenBitRenderTargets() const { return mNoSixteenBitRenderTargets; }
  void SetNoSixteenBitRenderTargets(bool on) { mNoSixteenBitRenderTargets = on; }
  // The vertical-sync switch that presenting a windowed frame reads.
  void SetWaitForVerticalBlank(bool on) { mWaitForVerticalBlank = on; }
  bool WaitsForVerticalBlank() const { return mWaitForVerticalBlank; }
  void SetClipWindow(HWND window) { mClipWindow = window; }
  TStr GetDeviceInfo() const { return mDeviceInfo; }
  i32 GetDesktopColors() const { return mDesktopColors; }
  i32 GetDesktopWidth() const { return mDesktopWidth; }
  i32 GetDesktopHeight() const { return mDesktopHeight; }

  IDirectDraw7* GetDirectDraw() const { return mDisplay.GetDirectDraw(); }
  IDirectDrawSurface7* GetFrontBuffer() const { return mDisplay.GetFrontBuffer(); }
  IDirectDrawSurface7* GetBackBuffer() const { return mDisplay.GetBackBuffer(); }
  IDirect3D7* GetDirect3D() const { return mDirect3D; }
  IDirect3DDevice7* GetDevice() const { return mDevice; }
  const DDSURFACEDESC2* GetDisplayModeDesc() const { return &mDisplayMode; }
  const DDPIXELFORMAT& GetZBufferFormat() const { return mZBufferFormat; }
  HRESULT GetWindowOrigin(POINT* out) { return mDisplay.GetWindowOrigin(out); }
  HRESULT BlitBackToFront(const RECT& dest, const RECT& source) { return mDisplay.BlitBackToFront(dest, source); }
  CDisplay& GetDisplay() { return mDisplay; }
  HANDLE GetMouseMutex() const { return mMutex; }

  // The software cursor drawn over this context; it keeps the cursor state.
  void SetCursor(TDXCursor* cursor) { mCursor = cursor; }
  // The cursor position becomes unknown and the window bounds are read again.
  void ResetMouse();

 private:
  friend HRESULT ChooseDevice(char*, char*, D3DDEVICEDESC7*, void*);
  friend HRESULT ChooseZBufferFormat(DDPIXELFORMAT*, void*);
  bool CreateLocked(HWND window, bool fullScreen, i32 width, i32 height, i32 depth, u32 options);
  void ReadDesktop();

  TStr mDeviceInfo;
  HWND mClipWindow = nullptr;
  CDisplay mDisplay;
  IDirect3D7* mDirect3D = nullptr;
  IDirect3DDevice7* mDevice = nullptr;
  D3DDEVICEDESC7 mDeviceDesc;
  DDSURFACEDESC2 mDisplayMode;
  DDPIXELFORMAT mZBufferFormat;
  bool mHardwareDevice = false;
  bool mPaletteTooSmall = false;
  bool mWindowedOutOfVideoMemory = false;
  bool mBackBufferInVideoMemory = false;
  bool mNoSixteenBitRenderTargets = false;
  i32 mDesktopColors = -1;
  i32 mDesktopWidth = 0;
  i32 mDesktopHeight = 0;
  bool mWaitForVerticalBlank = false;
  TDXCursor* mCursor = nullptr;  // not owned
  HANDLE mMutex = nullptr;
};

// Windows version tests, answered once per process.
bool IsWindowsVistaOrLater();
bool IsWindowsXPOrLater();
// Two upper-case hexadecimal digits per byte; empty for a length of 0 or less.
TStr HexDump(const void* bytes, i32 length);
