// The DirectDraw objects of one display (CDisplay) and a surface with its description
// (CDisplaySurface).
#pragma once

#include "core/base/tstr.h"
#include "platform/ddraw/ddraw.h"
#include "platform/ddraw/wingdi.h"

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
  // Stretches the bitmap part (x, y, w, h; 0 for w or h: the bitmap's size) over the
  // whole surface.
  HRESULT DrawImage(HBITMAP bitmap, int x, int y, int w, int h);
  // The bitmap file loaded at w x h (0: its own size), then DrawImage.
  HRESULT DrawImageFile(const char* name, int w, int h);
  // The text in the font's cell, with its top-left corner at (x, y); E_INVALIDARG for
  // empty text.
  HRESULT DrawTextAt(HFONT font, const TStr& text, int x, int y, COLORREF background, COLORREF foreground);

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
  HRESULT SetFrontPalette(IDirectDrawPalette* palette);
  // A 256-entry DDPCAPS_8BIT palette from the colour table of a bitmap file; entries the
  // file does not give keep a 3-3-2 colour ramp.
  HRESULT LoadBitmapPalette(IDirectDrawPalette** out, const char* name);
  // An off-screen plain surface of the bitmap file's size (or width x height when both are
  // given) showing the image.
  HRESULT CreateSurfaceFromImageFile(CDisplaySurface** out, const char* name, DWORD width, DWORD height);
  // An off-screen plain surface of the text's cell showing the text.
  HRESULT CreateTextSurface(CDisplaySurface** out, HFONT font, const TStr& text, COLORREF background,
                            COLORREF foreground);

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
