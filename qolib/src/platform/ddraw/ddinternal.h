// Inside the DirectDraw stand-in: the objects behind the interfaces and the shared
// process state (profile, faults, registry). Not for engine code.
#pragma once

#include <atomic>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/ddraw/ddraw.h"
#include "platform/ddraw/ddraw_test_config.h"
#include "platform/ddraw/faults.h"
#include "platform/ddraw/pixelformat.h"

class TQoDirectDraw;

// Bytes per pixel of a surface format: RGB layouts, 8-bit palette indices and depth
// formats; 0 for anything a surface cannot hold.
uint32_t QoSurfaceBytesPerPixel(const DDPIXELFORMAT& format, bool depth);

class TQoSurface;

// Copies (and stretches with nearest sampling) source rectangle `s` of `src` onto `d` of
// `dst`, converting formats; both rectangles are inside their surfaces.
void QoCopyRect(TQoSurface* dst, const RECT& d, const TQoSurface* src, const RECT& s,
                const DDCOLORKEY* key);
// A surface's device context (gdi.cpp keeps every context the stand-in handed out).
HDC QoNewSurfaceDC(TQoSurface* surface);
bool QoDeleteSurfaceDC(HDC dc, TQoSurface* surface);

// Draws what the device this thread draws with has held back (device.cpp): called before
// anything reads or changes the pixels of a surface, or how they are read.
void QoDrawDeferred();

// Counts what a surface allocates for its own pixels, on the thread that made it.
void QoCountSurfacePixelBytes(size_t bytes);

// Process state shared by the DirectDraw objects.
struct TQoDDrawGlobals {
  std::recursive_mutex mutex;  // registry, exclusive mode, video memory
  TQoDisplayProfile profile;
  TQoFaultTable faults;
  std::vector<class TQoSurface*> surfaces;
  std::vector<TQoDirectDraw*> objects;
  TQoDirectDraw* exclusiveOwner = nullptr;
};
TQoDDrawGlobals& QoDDraw();
inline HRESULT QoDDrawFault(TQoDDrawCall call) { return QoDDraw().faults.Take(int(call)); }

class TQoClipper final : public IDirectDrawClipper {
 public:
  ULONG AddRef() override;
  ULONG Release() override;
  HRESULT QueryInterface(REFIID iid, void** out) override;
  HRESULT SetHWnd(DWORD flags, HWND window) override;
  HRESULT GetHWnd(HWND* window) override;
  HWND Window() const { return mWindow; }

 private:
  std::atomic<ULONG> mRefs{1};
  HWND mWindow = nullptr;
};

// A palette of 256 entries. Setting entries shows them on every visible surface that
// holds the palette.
class TQoPalette final : public IDirectDrawPalette {
 public:
  TQoPalette(DWORD caps, const PALETTEENTRY* entries);
  static TQoPalette* From(IDirectDrawPalette* p) { return static_cast<TQoPalette*>(p); }

  ULONG AddRef() override;
  ULONG Release() override;
  HRESULT QueryInterface(REFIID iid, void** out) override;
  HRESULT GetCaps(DWORD* caps) override;
  HRESULT GetEntries(DWORD flags, DWORD start, DWORD count, PALETTEENTRY* out) override;
  HRESULT SetEntries(DWORD flags, DWORD start, DWORD count, const PALETTEENTRY* entries) override;

  // The entry as 0xFFRRGGBB.
  uint32_t Argb(uint8_t index) const { return mArgb[index]; }
  const uint32_t* Table() const { return mArgb; }

 private:
  ~TQoPalette() override = default;
  std::atomic<ULONG> mRefs{1};
  DWORD mCaps;
  uint32_t mArgb[256];
};

// One surface in memory.
class TQoSurface final : public IDirectDrawSurface7 {
 public:
  // Checks the description and allocates; the caller has placed it in memory already.
  // Given `pixels` (from malloc, rows `pitch` bytes apart), the surface takes them as its
  // own and allocates nothing.
  TQoSurface(TQoDirectDraw* owner, DWORD width, DWORD height, const DDPIXELFORMAT& format,
             const DDSCAPS2& caps, bool videoMemory, uint8_t* pixels = nullptr, LONG pitch = 0);
  static TQoSurface* From(IDirectDrawSurface7* s) { return static_cast<TQoSurface*>(s); }

  ULONG AddRef() override;
  ULONG Release() override;
  HRESULT QueryInterface(REFIID iid, void** out) override;
  HRESULT AddAttachedSurface(IDirectDrawSurface7* surface) override;
  HRESULT DeleteAttachedSurface(DWORD flags, IDirectDrawSurface7* surface) override;
  HRESULT GetAttachedSurface(DDSCAPS2* caps, IDirectDrawSurface7** out) override;
  HRESULT Blt(RECT* dest, IDirectDrawSurface7* source, RECT* sourceRect, DWORD flags,
              DDBLTFX* fx) override;
  HRESULT BltFast(DWORD x, DWORD y, IDirectDrawSurface7* source, RECT* sourceRect,
                  DWORD flags) override;
  HRESULT Flip(IDirectDrawSurface7* target, DWORD flags) override;
  HRESULT GetCaps(DDSCAPS2* caps) override;
  HRESULT GetClipper(IDirectDrawClipper** out) override;
  HRESULT SetClipper(IDirectDrawClipper* clipper) override;
  HRESULT GetColorKey(DWORD flags, DDCOLORKEY* key) override;
  HRESULT SetColorKey(DWORD flags, DDCOLORKEY* key) override;
  HRESULT GetDC(HDC* dc) override;
  HRESULT ReleaseDC(HDC dc) override;
  HRESULT GetFlipStatus(DWORD flags) override;
  HRESULT GetPalette(IDirectDrawPalette** out) override;
  HRESULT SetPalette(IDirectDrawPalette* palette) override;
  HRESULT GetPixelFormat(DDPIXELFORMAT* format) override;
  HRESULT GetSurfaceDesc(DDSURFACEDESC2* desc) override;
  HRESULT IsLost() override;
  HRESULT Restore() override;
  HRESULT Lock(RECT* rect, DDSURFACEDESC2* desc, DWORD flags, HANDLE event) override;
  HRESULT Unlock(RECT* rect) override;
  HRESULT SetSurfaceDesc(DDSURFACEDESC2* desc, DWORD flags) override;

  // Direct access for the rasteriser, D3DX and the blitter.
  uint8_t* Pixels() { return mPixels.get(); }
  const uint8_t* Pixels() const { return mPixels.get(); }
  LONG Pitch() const { return mPitch; }
  DWORD Width() const { return mWidth; }
  DWORD Height() const { return mHeight; }
  const DDPIXELFORMAT& Format() const { return mFormat; }
  const TQoPixelLayout& Layout() const { return mLayout; }
  // 8-bit palette indices (the layout is not valid for them).
  bool Indexed() const { return mIndexed; }
  uint32_t PixelBytes() const { return mPixelBytes; }
  uint32_t ReadPixel(const uint8_t* p) const { return mIndexed ? *p : mLayout.Read(p); }
  void WritePixel(uint8_t* p, uint32_t pixel) const {
    if (mIndexed) *p = uint8_t(pixel);
    else mLayout.Write(p, pixel);
  }
  // A pixel value and 0xAARRGGBB, through the palette for indices (without one, index i
  // is the grey i, i, i); an index is the nearest palette colour.
  uint32_t ToArgb(uint32_t pixel) const;
  uint32_t FromArgb(uint32_t argb) const;
  const DDSCAPS2& Caps() const { return mCaps; }
  bool Lost() const { return mLost; }
  void SetLost(bool lost) { mLost = lost; }
  bool InVideoMemory() const { return mVideoMemory; }
  size_t Bytes() const { return size_t(mPitch) * mHeight; }
  TQoDirectDraw* Owner() const { return mOwner; }
  TQoSurface* AttachedZBuffer() const;
  bool IsPrimary() const { return (mCaps.dwCaps & DDSCAPS_PRIMARYSURFACE) != 0; }
  // Tells the window backend that this (primary) surface changed in `rect`.
  void Presented(const RECT& rect);
  // Mip levels beyond the first (kept for D3DX; the rasteriser samples level 0).
  DWORD MipLevels() const { return mMipLevels; }
  void SetMipLevels(DWORD levels) { mMipLevels = levels; }

 private:
  ~TQoSurface() override;
  // The whole surface as X8R8G8B8 through the palette, for the window backend.
  void PresentIndexed(const RECT& rect);
  HRESULT ClipToWindow(RECT* dest, RECT* source) const;

  std::atomic<ULONG> mRefs{1};
  TQoDirectDraw* mOwner;
  DWORD mWidth;
  DWORD mHeight;
  LONG mPitch = 0;
  DDPIXELFORMAT mFormat;
  TQoPixelLayout mLayout;
  bool mIndexed;
  uint32_t mPixelBytes;
  DDSCAPS2 mCaps;
  bool mVideoMemory;
  bool mLost = false;
  int mLocks = 0;
  bool mDCOut = false;
  DWORD mMipLevels = 1;
  struct TFreePixels {
    void operator()(uint8_t* pixels) const { std::free(pixels); }
  };
  // Zeroed by calloc: a large surface gets fresh pages from the system, touched only
  // when drawn, instead of a clearing pass over all of it when it is made.
  std::unique_ptr<uint8_t[], TFreePixels> mPixels;
  std::vector<TQoSurface*> mAttached;  // back buffer, z-buffer (each holds a reference)
  TQoClipper* mClipper = nullptr;
  TQoPalette* mPalette = nullptr;
  bool mHasSourceKey = false;
  DDCOLORKEY mSourceKey{};
  friend class TQoDirectDraw;
};

class TQoDirectDraw final : public IDirectDraw7 {
 public:
  explicit TQoDirectDraw(int adapter);

  ULONG AddRef() override;
  ULONG Release() override;
  HRESULT QueryInterface(REFIID iid, void** out) override;
  HRESULT CreateClipper(DWORD flags, IDirectDrawClipper** out, IUnknown* outer) override;
  HRESULT CreateSurface(DDSURFACEDESC2* desc, IDirectDrawSurface7** out, IUnknown* outer) override;
  HRESULT CreatePalette(DWORD flags, const PALETTEENTRY* entries, IDirectDrawPalette** out,
                        IUnknown* outer) override;
  HRESULT EnumDisplayModes(DWORD flags, DDSURFACEDESC2* filter, void* context,
                           LPDDENUMMODESCALLBACK2 callback) override;
  HRESULT GetCaps(DDCAPS* driverCaps, DDCAPS* emulationCaps) override;
  HRESULT GetDisplayMode(DDSURFACEDESC2* desc) override;
  HRESULT GetMonitorFrequency(DWORD* hertz) override;
  HRESULT RestoreDisplayMode() override;
  HRESULT SetCooperativeLevel(HWND window, DWORD flags) override;
  HRESULT SetDisplayMode(DWORD width, DWORD height, DWORD bits, DWORD refresh,
                         DWORD flags) override;
  HRESULT WaitForVerticalBlank(DWORD flags, HANDLE event) override;
  HRESULT GetAvailableVidMem(DDSCAPS2* caps, DWORD* total, DWORD* free) override;
  HRESULT TestCooperativeLevel() override;
  HRESULT RestoreAllSurfaces() override;
  HRESULT GetDeviceIdentifier(DDDEVICEIDENTIFIER2* out, DWORD flags) override;

  const TQoAdapter& Adapter() const;
  int AdapterIndex() const { return mAdapter; }
  DWORD ModeWidth() const { return mModeWidth; }
  DWORD ModeHeight() const { return mModeHeight; }
  DWORD ModeBits() const { return mModeBits; }
  DDPIXELFORMAT ModeFormat() const;
  HWND CooperativeWindow() const { return mWindow; }
  bool IsExclusive() const { return (mLevel & DDSCL_EXCLUSIVE) != 0; }
  // Video memory accounting of surfaces.
  bool ReserveVideoMemory(size_t bytes);
  void FreeVideoMemory(size_t bytes);
  DWORD VideoMemoryFree() const;

 private:
  ~TQoDirectDraw() override;
  HRESULT MakeSurface(DWORD width, DWORD height, const DDPIXELFORMAT& format, DDSCAPS2 caps,
                      TQoSurface** out, uint8_t* pixels = nullptr, LONG pitch = 0);

  std::atomic<ULONG> mRefs{1};
  int mAdapter;
  HWND mWindow = nullptr;
  DWORD mLevel = 0;
  DWORD mModeWidth;
  DWORD mModeHeight;
  DWORD mModeBits;
  size_t mVideoUsed = 0;
};
