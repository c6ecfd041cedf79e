// The DirectDraw objects of one display (CDisplay) and a surface with its description
// (CDisplaySurface).
#pragma once

#include "core/base/tstr.h"
#include "platform/ddraw/ddraw.h"

class CDisplaySurface {
 public:
  CDisplaySurface();
  ~CDisplaySurface();
  CDisplaySurface(const CDisplaySurface&) = delete;
  CDisplaySurface& operator=(const CDisplaySurface&) = delete;

  HRESULT Create(IDirectDraw7* directDraw, DDSURFACEDESC2* desc);
  HRESULT Release();
  // Adopts an existing surface (adds a reference) and reads its description.
  HRESULT Attach(IDirectDrawSurface7* surface);
  // Marks the surface colour-keyed with the surface pixel of the colour (0x00BBGGRR).
  HRESULT SetSourceKey(COLORREF color);
  // The colour (0x00BBGGRR) as a pixel of the surface; 0xFFFFFFFF when it cannot be locked.
  DWORD ToSurfaceColor(COLORREF color);
  static HRESULT MaskShift(DWORD mask, DWORD* shift, DWORD* bits);
  BOOL IsKeyed() const { return mKeyed; }

  IDirectDrawSurface7* GetSurface() const { return mSurface; }
  const DDSURFACEDESC2& GetDesc() const { return mDesc; }

 private:
  IDirectDrawSurface7* mSurface;
  DDSURFACEDESC2 mDesc;
  BOOL mKeyed;
};

class CDisplay {
 public:
  CDisplay();
  virtual ~CDisplay();
  CDisplay(const CDisplay&) = delete;
  CDisplay& operator=(const CDisplay&) = delete;

  virtual HRESULT ReleaseAll();

  HRESULT OpenFullScreen(HWND window, DWORD width, DWORD height, DWORD depth, DWORD options);
  HRESULT OpenWindowed(HWND window, HWND clipWindow, DWORD width, DWORD height, bool backBufferInVideoMemory,
                       DWORD options);
  HRESULT RefreshWindowRect();
  HRESULT GetWindowOrigin(POINT* out);
  HRESULT Present();
  HRESULT BlitBackToFront(const RECT& dest, const RECT& source);
  void RestoreDesktopMode();
  HRESULT CreateDisplaySurface(CDisplaySurface** out, DWORD width, DWORD height, const DDPIXELFORMAT* format,
                               const DDSCAPS2* caps);

  // Complete but not called by the engine.
  HRESULT BlitKeyed(DWORD x, DWORD y, IDirectDrawSurface7* surface, RECT* rect);
  HRESULT BlitFast(DWORD x, DWORD y, IDirectDrawSurface7* surface, RECT* rect, DWORD flags);
  HRESULT BlitSurface(DWORD x, DWORD y, CDisplaySurface* surface, RECT* rect);
  HRESULT Fill(DWORD color);
  HRESULT AttachClipper();

  IDirectDraw7* GetDirectDraw() const { return mDirectDraw; }
  IDirectDrawSurface7* GetFrontBuffer() const { return mFront; }
  IDirectDrawSurface7* GetBackBuffer() const { return mBack; }
  HWND GetWindow() const { return mWindow; }
  const RECT& GetWindowRect() const { return mWindowRect; }
  BOOL IsWindowed() const { return mWindowed; }

 private:
  HRESULT OpenFullScreenOn(HWND window, DWORD width, DWORD height, DWORD depth, DWORD options);

  IDirectDraw7* mDirectDraw;
  IDirectDrawSurface7* mFront;
  IDirectDrawSurface7* mBack;
  HWND mWindow;
  RECT mWindowRect;
  BOOL mWindowed;
  BOOL mOpenedOnce;
};
