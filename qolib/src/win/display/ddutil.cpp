/*
 * Wraps DirectDraw 7: it opens a display either full screen with a flipping chain or in a window
 * with an off-screen back buffer, and makes surfaces to draw from. Drawing goes to the back buffer
 * through the blit and fill methods, and Present then flips or copies it to the front. Opening
 * first releases whatever was open, and full-screen opening moves on to the next device after a
 * failure. The window rectangle is shared state: windowed presenting copies to the last one
 * stored. Surface wrappers hold one COM reference each and remember whether they are colour keyed.
 */
#include "win/display/ddutil.h"

#include <cstring>

#include "core/base/dxerror.h"
#include "core/base/log.h"
#include "platform/ddraw/pixelformat.h"
#include "win/display/dctext.h"
#include "win/display/dxhost.h"

namespace {

constexpr const char* kUnit = "ddutil.cpp";
constexpr u32 kMbError = 0x10;  // error icon

void ClearDesc(DDSURFACEDESC2* d) {
  std::memset(d, 0, sizeof *d);
  // DirectDraw rejects a descriptor whose dwSize is not set, so each use starts from here.
  d->dwSize = sizeof *d;
}

// The colour is a raw pixel value in the surface's own format, not a COLORREF. The null rectangles
// mean the whole surface.
HRESULT FillSurface(IDirectDrawSurface7* surface, DWORD color) {
  DDBLTFX fx;
  std::memset(&fx, 0, sizeof fx);
  fx.dwSize = sizeof fx;
  fx.dwFillColor = color;
  return surface->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT, &fx);
}

// Chooses the (k+1)th enumerated device, or the next one after it that has an identifier.
struct TPickDevice {
  int counter;
  bool chosen;
  GUID guid;
};
// DirectDraw lists the primary display first, with a null GUID. Starting with counter 1, that call
// lowers it to 0 and goes on; the second lowers it to -1 and its device is taken. If the list ends
// first, chosen stays false.
BOOL PickDeviceByIndex(GUID* guid, char*, char*, void* context, void*) {
  TPickDevice* pick = static_cast<TPickDevice*>(context);
  --pick->counter;
  if (pick->counter >= 0 || !guid) return TRUE;
  pick->guid = *guid;
  pick->chosen = true;
  return FALSE;
}

// The requested depth when offered; else a 16-bit mode, else the first usable one.
struct TPickMode {
  // A chosen depth of 0 means that no mode has matched yet.
  DWORD wanted, width, height, chosen;
};
// Wanting 32 with modes of 24, 16 and 32 bits at the right size, chosen goes 24, 16, 32 and the
// enumeration stops. Were 32 not offered, 16 would remain. Depths below 15, the palette modes
// among them, are passed over.
HRESULT PickModeDepth(DDSURFACEDESC2* mode, void* context) {
  TPickMode* pick = static_cast<TPickMode*>(context);
  const DWORD bits = mode->ddpfPixelFormat.dwRGBBitCount;
  if (bits < 15 || mode->dwWidth != pick->width || mode->dwHeight != pick->height) return DDENUMRET_OK;
  if (pick->chosen == 0) {
    pick->chosen = bits;
    return bits == pick->wanted ? DDENUMRET_CANCEL : DDENUMRET_OK;
  }
  if (bits == pick->wanted) {
    pick->chosen = bits;
    return DDENUMRET_CANCEL;
  }
  if (bits == 16) pick->chosen = bits;
  return DDENUMRET_OK;
}

// With DDSCL_FPUPRESERVE, Direct3D keeps the caller's floating-point precision instead of
// switching the FPU to single precision.
DWORD CooperativeFlags(DWORD base) {
  return base | (DxHost()->IsEnabled(TStr("fpuprecision")) ? DDSCL_FPUPRESERVE : 0u);
}

}  // namespace

// --- CDisplaySurface ---

CDisplaySurface::CDisplaySurface() : mSurface(nullptr), mKeyed(FALSE) { ClearDesc(&mDesc); }

CDisplaySurface::~CDisplaySurface() { Release(); }

HRESULT CDisplaySurface::Create(IDirectDraw7* directDraw, DDSURFACEDESC2* desc) {
  if (!directDraw) return E_POINTER;
  if (!desc) return E_INVALIDARG;
  // The old surface is let go before the new one is made, so after a failed creation the object
  // holds none.
  Release();
  HRESULT hr = directDraw->CreateSurface(desc, &mSurface, nullptr);
  if (FAILED(hr)) {
    mSurface = nullptr;
    return hr;
  }
  ClearDesc(&mDesc);
  // Read back from the surface because DirectDraw fills in what the request left open, such as
  // pitch and pixel format.
  mSurface->GetSurfaceDesc(&mDesc);
  return S_OK;
}

HRESULT CDisplaySurface::Release() {
  if (mSurface) mSurface->Release();
  mSurface = nullptr;
  return S_OK;
}

HRESULT CDisplaySurface::Attach(IDirectDrawSurface7* surface) {
  if (!surface) return E_INVALIDARG;
  // Counted before Release, so that attaching the surface already held does not destroy it. The
  // caller keeps its own reference.
  surface->AddRef();
  Release();
  mSurface = surface;
  ClearDesc(&mDesc);
  mSurface->GetSurfaceDesc(&mDesc);
  return S_OK;
}

DWORD CDisplaySurface::ToSurfaceColor(COLORREF color) {
  if (!mSurface) return 0xFFFFFFFFu;
  DDSURFACEDESC2 d;
  ClearDesc(&d);
  if (FAILED(mSurface->GetSurfaceDesc(&d))) return 0xFFFFFFFFu;
  TQoPixelLayout layout(d.ddpfPixelFormat);
  if (!layout.IsValid()) return 0xFFFFFFFFu;
  DWORD pixel = layout.Pack(ColorRefToArgb(color));
  // The guard is needed because shifting a 32-bit value by 32 is undefined. At 16 bits the mask is
  // 0xFFFF.
  if (layout.BitCount() < 32) pixel &= (1u << layout.BitCount()) - 1;
  return pixel;
}

HRESULT CDisplaySurface::SetSourceKey(COLORREF color) {
  if (!mSurface) return E_POINTER;
  mKeyed = TRUE;
  DDCOLORKEY key;
  // Equal low and high values make the key a single colour, not a range.
  key.dwColorSpaceLowValue = key.dwColorSpaceHighValue = ToSurfaceColor(color);
  return mSurface->SetColorKey(DDCKEY_SRCBLT, &key);
}

// Splits a channel mask into its position and width: 0x07E0 gives shift 5, then the run 0x3F is
// counted down to 6 bits. Counting ends at the first clear bit, so only the lowest unbroken run
// counts. A zero mask has 0 bits.
HRESULT CDisplaySurface::MaskShift(DWORD mask, DWORD* shift, DWORD* bits) {
  if (!shift || !bits) return E_INVALIDARG;
  *shift = QoMaskShift(mask);
  DWORD run = mask >> *shift, n = 0;
  while (mask && (run & 1)) {
    ++n;
    run >>= 1;
  }
  *bits = n;
  return S_OK;
}

// --- CDisplay ---

CDisplay::CDisplay()
    : mDirectDraw(nullptr), mFront(nullptr), mBack(nullptr), mWindow(nullptr), mWindowRect{0, 0, 0, 0},
      mWindowed(FALSE), mOpenedOnce(FALSE) {}

// The qualified name fixes the call to this class's own version, the one that can run in a
// destructor.
CDisplay::~CDisplay() { CDisplay::ReleaseAll(); }

// The surfaces go before the DirectDraw object that made them, and exclusive access is given up
// before that object is released. Pointers are cleared, so a repeated call does nothing.
HRESULT CDisplay::ReleaseAll() {
  if (mBack) mBack->Release();
  mBack = nullptr;
  if (mFront) mFront->Release();
  mFront = nullptr;
  if (mDirectDraw) {
    mDirectDraw->SetCooperativeLevel(mWindow, DDSCL_NORMAL);
    mDirectDraw->Release();
    mDirectDraw = nullptr;
  }
  return S_OK;
}

HRESULT CDisplay::OpenFullScreen(HWND window, DWORD width, DWORD height, DWORD depth, DWORD options) {
  return OpenFullScreenOn(window, width, height, depth, options);
}

// The high 16 bits of options hold the device index, the low 16 the flags. Each failed step calls
// this method again with the next index, so options 0x4 becomes 0x10004 and then 0x20004. The
// recursion ends with success or when the enumeration has no device left.
HRESULT CDisplay::OpenFullScreenOn(HWND window, DWORD width, DWORD height, DWORD depth, DWORD options) {
  const int deviceIndex = int(options >> 16);
  const DWORD bits = options & 0xFFFF;
  // The depth is passed on as it stands, so once step 4 has lowered it to 16, later devices are
  // asked for 16 as well.
  auto retry = [&](DWORD retryDepth) {
    return OpenFullScreenOn(window, width, height, retryDepth, (DWORD(deviceIndex + 1) << 16) | bits);
  };
  auto check = [&](HRESULT hr, int line) {
    if (hr == DDERR_OUTOFVIDEOMEMORY) DxHost()->OnOutOfVideoMemory();
    LogDxError(hr, kUnit, line);
  };
  // Also clears away what a failed attempt on the previous device left behind.
  ReleaseAll();

  // 2. The device: the default one, or the chosen one of the enumeration.
  HRESULT hr;
  if (deviceIndex == 0) {
    hr = DirectDrawCreateEx(nullptr, reinterpret_cast<void**>(&mDirectDraw), IID_IDirectDraw7, nullptr);
  } else {
    TPickDevice pick{deviceIndex, false, GUID{}};
    DirectDrawEnumerateExA(&PickDeviceByIndex, &pick, DDENUM_ATTACHEDSECONDARYDEVICES | DDENUM_DETACHEDSECONDARYDEVICES);
    if (!pick.chosen) {
      LogPrintf("Failed to create a DirectDraw device after trying all GUIDs");
      // The message box appears only if no display has been opened by this object before; later
      // failures are just logged and returned.
      if (!mOpenedOnce)
        DxHost()->MessageBox(
            "Sorry, but this product isn't compatible with your display. Try using a different display (for "
            "instance, the main display in your laptop), if you have the option.",
            "Error", kMbError);
      return E_FAIL;
    }
    hr = DirectDrawCreateEx(&pick.guid, reinterpret_cast<void**>(&mDirectDraw), IID_IDirectDraw7, nullptr);
  }
  if (FAILED(hr)) {
    // Cleared so that ReleaseAll in the retry does not touch an object that was never made.
    mDirectDraw = nullptr;
    check(hr, __LINE__);
    return retry(depth);
  }
  // 3. Exclusive full-screen access.
  hr = mDirectDraw->SetCooperativeLevel(window, CooperativeFlags(DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN));
  if (FAILED(hr)) {
    check(hr, __LINE__);
    return retry(depth);
  }
  // 4. Little free video memory: 16 bits per pixel.
  DDCAPS caps;
  std::memset(&caps, 0, sizeof caps);
  caps.dwSize = sizeof caps;
  mDirectDraw->GetCaps(&caps, nullptr);
  // The limit is 16 MB: with 8 MB free, a request for 32 bits becomes 16, while one for 16 is left
  // alone.
  if (caps.dwVidMemFree < 16777216u && depth > 16) depth = 16;
  // 5. The mode's depth.
  TPickMode pick{depth, width, height, 0};
  mDirectDraw->EnumDisplayModes(0, nullptr, &pick, &PickModeDepth);
  // If no mode of this size was listed, the requested depth is tried anyway and SetDisplayMode
  // decides.
  const DWORD modeDepth = pick.chosen ? pick.chosen : depth;
  // 6. The mode.
  hr = mDirectDraw->SetDisplayMode(width, height, modeDepth, 0, 0);
  if (FAILED(hr)) {
    LogPrintf("Failed to create screen at %d bpp.", int(depth));
    check(hr, __LINE__);
    return retry(depth);
  }
  LogPrintf("Created screen at %d bpp.", int(depth));
  // 7. The flipping chain.
  DDSURFACEDESC2 desc;
  ClearDesc(&desc);
  desc.dwFlags = DDSD_CAPS | DDSD_BACKBUFFERCOUNT;
  desc.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE | DDSCAPS_FLIP | DDSCAPS_COMPLEX | DDSCAPS_3DDEVICE;
  desc.dwBackBufferCount = 1;
  if (bits & 0x4) desc.ddsCaps.dwCaps2 = DDSCAPS2_ENABLEALPHACHANNEL;
  hr = mDirectDraw->CreateSurface(&desc, &mFront, nullptr);
  // The alpha channel is a wish, not a condition: the same device gets a second try without it
  // before the next one is tried.
  if (FAILED(hr) && (bits & 0x4)) {
    LogPrintf("FAILED to create front buffer with DDSCAPS2_ENABLEALPHACHANNEL");
    desc.ddsCaps.dwCaps2 = 0;
    hr = mDirectDraw->CreateSurface(&desc, &mFront, nullptr);
  }
  if (FAILED(hr)) {
    mFront = nullptr;
    check(hr, __LINE__);
    return retry(depth);
  }
  // 8. The back buffer.
  DDSCAPS2 backCaps{DDSCAPS_BACKBUFFER, 0, 0, 0};
  hr = mFront->GetAttachedSurface(&backCaps, &mBack);
  if (FAILED(hr)) {
    mBack = nullptr;
    check(hr, __LINE__);
    return retry(depth);
  }
  // GetAttachedSurface already counts a reference of ours.
  // 9.
  mWindow = window;
  mWindowed = FALSE;
  RefreshWindowRect();
  // Both buffers are blackened, since new video memory may hold old contents and the first flip
  // would show them.
  FillSurface(mFront, 0);
  FillSurface(mBack, 0);
  mOpenedOnce = TRUE;
  return S_OK;
}

// Unlike full screen, this tries the default device only and returns the first error. What was
// built up to then stays in the members until the next ReleaseAll, which opening again or the
// destructor runs.
HRESULT CDisplay::OpenWindowed(HWND window, HWND clipWindow, DWORD width, DWORD height, bool backBufferInVideoMemory,
                               DWORD options) {
  ReleaseAll();
  HRESULT hr = DirectDrawCreateEx(nullptr, reinterpret_cast<void**>(&mDirectDraw), IID_IDirectDraw7, nullptr);
  if (FAILED(hr)) {
    mDirectDraw = nullptr;
    return hr;
  }
  if (FAILED(mDirectDraw->SetCooperativeLevel(window, CooperativeFlags(DDSCL_NORMAL)))) return E_FAIL;
  // Option 0x2 leaves the window's size alone.
  if (!(options & 0x2)) DxHost()->FitWindow(window, int(width), int(height));

  DDSURFACEDESC2 desc;
  ClearDesc(&desc);
  desc.dwFlags = DDSD_CAPS;
  desc.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE;
  hr = mDirectDraw->CreateSurface(&desc, &mFront, nullptr);
  if (FAILED(hr)) {
    mFront = nullptr;
    return DxCheck(hr, kUnit, __LINE__);
  }
  ClearDesc(&desc);
  desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
  desc.dwWidth = width;
  desc.dwHeight = height;
  // A plain off-screen surface, since a window cannot flip the shared primary surface; Present
  // copies from it instead.
  desc.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE | (backBufferInVideoMemory ? DDSCAPS_VIDEOMEMORY : 0u);
  if (options & 0x4) desc.ddsCaps.dwCaps2 = DDSCAPS2_ENABLEALPHACHANNEL;
  hr = mDirectDraw->CreateSurface(&desc, &mBack, nullptr);
  if (FAILED(hr)) {
    mBack = nullptr;
    return DxCheck(hr, kUnit, __LINE__);
  }
  IDirectDrawClipper* clipper = nullptr;
  hr = mDirectDraw->CreateClipper(0, &clipper, nullptr);
  if (FAILED(hr)) return DxCheck(hr, kUnit, __LINE__);
  // The clipper keeps copies to the primary surface inside the visible part of the window.
  clipper->SetHWnd(0, clipWindow ? clipWindow : window);
  hr = mFront->SetClipper(clipper);
  // SetClipper took its own reference, so ours is dropped whether or not it succeeded.
  clipper->Release();
  if (FAILED(hr)) return DxCheck(hr, kUnit, __LINE__);
  mWindow = window;
  mWindowed = TRUE;
  RefreshWindowRect();
  FillSurface(mBack, 0);
  mOpenedOnce = TRUE;
  return S_OK;
}

// Returns S_OK in each case. In a window, the back buffer's size at origin 0, 0 stands in when the
// host gives no rectangle; if that fails too, the old rectangle stays. Full screen uses the
// display mode, or else the system metrics.
HRESULT CDisplay::RefreshWindowRect() {
  if (mWindowed) {
    RECT r;
    if (DxHost()->GetClientRectOnScreen(mWindow, &r)) {
      mWindowRect = r;
    } else {
      DDSURFACEDESC2 d;
      ClearDesc(&d);
      if (mBack && SUCCEEDED(mBack->GetSurfaceDesc(&d))) mWindowRect = RECT{0, 0, LONG(d.dwWidth), LONG(d.dwHeight)};
    }
  } else {
    DDSURFACEDESC2 d;
    ClearDesc(&d);
    if (mDirectDraw && SUCCEEDED(mDirectDraw->GetDisplayMode(&d)))
      mWindowRect = RECT{0, 0, LONG(d.dwWidth), LONG(d.dwHeight)};
    else
      mWindowRect = RECT{0, 0, DxHost()->SystemMetric(kSmCxScreen), DxHost()->SystemMetric(kSmCyScreen)};
  }
  return S_OK;
}

HRESULT CDisplay::GetWindowOrigin(POINT* out) {
  if (!out) return E_INVALIDARG;
  // Refreshed on each call, so the origin follows a window that has moved.
  RefreshWindowRect();
  out->x = mWindowRect.left;
  out->y = mWindowRect.top;
  return S_OK;
}

// In a window the whole back buffer is stretched to mWindowRect, which is not refreshed here:
// after a move or resize, RefreshWindowRect has to run first.
HRESULT CDisplay::Present() {
  if (!mFront && !mBack) return E_POINTER;
  HRESULT hr;
  do {
    if (mWindowed) {
      if (!mFront || !mBack) return E_POINTER;
      DDBLTFX fx;
      std::memset(&fx, 0, sizeof fx);
      fx.dwSize = sizeof fx;
      fx.dwDDFX = DDBLTFX_NOTEARING;
      hr = mFront->Blt(&mWindowRect, mBack, nullptr, DDBLT_WAIT | DDBLT_DDFX, &fx);
    } else {
      if (!mFront) return E_POINTER;
      hr = mFront->Flip(nullptr, 0);
    }
  } while (hr == DDERR_WASSTILLDRAWING);
  if (hr == DDERR_SURFACELOST) {
    // Restore brings back the memory but not the picture. The lost-surface code is still returned,
    // so the caller can tell that the frame was not shown and has to be redrawn.
    if (mFront) mFront->Restore();
    if (mBack) mBack->Restore();
  }
  return hr;
}

HRESULT CDisplay::BlitBackToFront(const RECT& dest, const RECT& source) {
  if (!mFront || !mBack) return E_POINTER;
  // The destination is stored, so later calls of Present copy to it until the rectangle is
  // refreshed.
  mWindowRect = dest;
  RECT s = source;
  return mFront->Blt(&mWindowRect, mBack, &s, DDBLT_WAIT, nullptr);
}

void CDisplay::RestoreDesktopMode() {
  // Changes the mode only; the DirectDraw object and the surfaces stay open.
  if (mDirectDraw) mDirectDraw->RestoreDisplayMode();
}

// On success the caller owns *out and deletes it. If creation fails it is set to null, but the two
// early returns leave it untouched.
HRESULT CDisplay::CreateDisplaySurface(CDisplaySurface** out, DWORD width, DWORD height, const DDPIXELFORMAT* format,
                                       const DDSCAPS2* caps) {
  if (!mDirectDraw) return E_POINTER;
  if (!out) return E_INVALIDARG;
  DDSURFACEDESC2 desc;
  ClearDesc(&desc);
  desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
  desc.dwWidth = width;
  desc.dwHeight = height;
  if (format) {
    desc.dwFlags |= DDSD_PIXELFORMAT;
    desc.ddpfPixelFormat = *format;
  }
  // Given caps replace the default entirely, so they must name the kind of surface themselves.
  if (caps) desc.ddsCaps = *caps;
  else desc.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN;
  *out = new CDisplaySurface;
  HRESULT hr = (*out)->Create(mDirectDraw, &desc);
  if (FAILED(hr)) {
    delete *out;
    *out = nullptr;
  }
  return hr;
}

// Uses the surface's source colour key regardless of any wrapper's keyed flag, so the key must
// have been set on the surface beforehand.
HRESULT CDisplay::BlitKeyed(DWORD x, DWORD y, IDirectDrawSurface7* surface, RECT* rect) {
  return BlitFast(x, y, surface, rect, DDBLTFAST_SRCCOLORKEY);
}

HRESULT CDisplay::BlitFast(DWORD x, DWORD y, IDirectDrawSurface7* surface, RECT* rect, DWORD flags) {
  if (!mBack) return E_POINTER;
  if (!surface) return E_INVALIDARG;
  // BltFast does no clipping, so the rectangle must lie within the back buffer. A null rect copies
  // the whole source.
  return mBack->BltFast(x, y, surface, rect, flags);
}

HRESULT CDisplay::BlitSurface(DWORD x, DWORD y, CDisplaySurface* surface, RECT* rect) {
  if (!surface) return E_INVALIDARG;
  // Keyed copying follows from an earlier SetSourceKey on the wrapper; other surfaces are copied
  // opaque.
  return BlitFast(x, y, surface->GetSurface(), rect, surface->IsKeyed() ? DDBLTFAST_SRCCOLORKEY : 0u);
}

// Takes a raw pixel value; CDisplaySurface::ToSurfaceColor makes one from a COLORREF for its own
// surface's format.
HRESULT CDisplay::Fill(DWORD color) {
  if (!mBack) return E_POINTER;
  return FillSurface(mBack, color);
}

// Replaces the front surface's clipper with a new one that follows mWindow, so a display must have
// been opened before. The surface keeps the clipper alive after our reference is released.
HRESULT CDisplay::AttachClipper() {
  if (!mDirectDraw || !mFront) return E_POINTER;
  IDirectDrawClipper* clipper = nullptr;
  HRESULT hr = mDirectDraw->CreateClipper(0, &clipper, nullptr);
  if (FAILED(hr)) return hr;
  clipper->SetHWnd(0, mWindow);
  hr = mFront->SetClipper(clipper);
  clipper->Release();
  return hr;
}
