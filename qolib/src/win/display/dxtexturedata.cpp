/*
 * Creates, fills, reads, copies and restores the DirectDraw surface behind a texture.
 * CreateSurface tries DirectDraw itself for render targets and simple surfaces, and D3DX for the
 * rest or when that yields nothing. mLoadedThroughD3DX records which route was taken and decides
 * how SetPixels uploads. Pixels cross the interface as 32-bit ARGB and are converted to the
 * surface's format on the way. Lock and Unlock must be paired, because the state left by the first
 * tells the second what to write back. The device, screen and failure marks come from DxHost().
 */
#include "win/display/dxtexturedata.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/base/log.h"
#include "core/files/filemap.h"
#include "platform/ddraw/d3dx.h"
#include "platform/ddraw/pixelformat.h"
#include "win/display/dxhost.h"

namespace {

constexpr const char* kUnit = "dxtexturedata.cpp";
HRESULT Check(HRESULT hr, int line) { return DxCheck(hr, kUnit, line); }

DDPIXELFORMAT gAlphaFormat;  // empty while its size is 0

// Enumeration callback that leaves its choice in gAlphaFormat. The first RGB format with alpha at
// the wanted depth is taken; a later one replaces it only with more alpha bits and at least 3 blue
// bits. At 16 bits, 4-4-4-4 beats 1-5-5-5, but a later format with 8 alpha and 2 blue bits does
// not beat 4-4-4-4.
HRESULT ChooseAlphaFormat(DDPIXELFORMAT* f, void* context) {
  const DWORD bits = *static_cast<DWORD*>(context);
  if (!(f->dwFlags & DDPF_ALPHAPIXELS) || !(f->dwFlags & DDPF_RGB) || (f->dwFlags & DDPF_LUMINANCE) ||
      f->dwRGBBitCount != bits)
    return D3DENUMRET_OK;
  if (gAlphaFormat.dwSize == 0 ||
      (QoMaskBits(f->dwRGBAlphaBitMask) > QoMaskBits(gAlphaFormat.dwRGBAlphaBitMask) && QoMaskBits(f->dwBBitMask) >= 3))
    gAlphaFormat = *f;
  return D3DENUMRET_OK;
}

void ClearDesc(DDSURFACEDESC2* d) {
  std::memset(d, 0, sizeof *d);
  d->dwSize = sizeof *d;
}

// Matches the exact layout callers of Lock expect, so such a surface can be handed out without
// conversion.
bool IsArgb8888(const DDPIXELFORMAT& f) {
  return f.dwRGBBitCount == 32 && f.dwRBitMask == 0x00FF0000u && f.dwGBitMask == 0x0000FF00u &&
         f.dwBBitMask == 0x000000FFu && (f.dwFlags & DDPF_ALPHAPIXELS) && f.dwRGBAlphaBitMask == 0xFF000000u;
}

// A null device or a failed caps query counts as software, which steers surfaces to system memory.
bool HardwareDevice(IDirect3DDevice7* device) {
  D3DDEVICEDESC7 caps;
  std::memset(&caps, 0, sizeof caps);
  return device && SUCCEEDED(device->GetCaps(&caps)) && (caps.dwDevCaps & D3DDEVCAPS_HWRASTERIZATION);
}

bool gLoggedBltFailure = false;
bool gLoggedBltFastFailure = false;

}  // namespace

// Zeroing also sets dwSize to 0, the mark that makes AlphaFormat enumerate again.
void TDxTextureData::ClearAlphaFormatCache() { std::memset(&gAlphaFormat, 0, sizeof gAlphaFormat); }

// The smallest result is 2, even for 0 or 1; 256 stays 256 and 300 gives 512. The upper bound
// stops the shift from reaching 0 and looping forever; larger sizes give 0x80000000.
u32 TDxTextureData::NextPowerOfTwo(u32 size) {
  u32 p = 2;
  while (p < size && p < 0x80000000u) p <<= 1;
  return p;
}

bool TDxTextureData::ImageFileExists(const TStr& name) {
  // Anything from the question mark on is dropped: "a?b" looks for "a", then "a.jp2", "a.png" and
  // "a.jpg".
  const i32 query = name.FindChar('?');
  const TStr bare = query >= 0 ? name.Substr(0, query) : name;
  if (FileExists(bare)) return true;
  for (const char* ext : {".jp2", ".png", ".jpg"})
    if (FileExists(bare + ext)) return true;
  return false;
}

TDxTextureData::~TDxTextureData() {
  delete[] mConversion;
  if (mSurface) {
    DDSCAPS2 zcaps{DDSCAPS_ZBUFFER, 0, 0, 0};
    IDirectDrawSurface7* depth = nullptr;
    // GetAttachedSurface adds a reference, so the depth buffer is both detached and released here
    // before the colour surface goes.
    if (SUCCEEDED(mSurface->GetAttachedSurface(&zcaps, &depth)) && depth) {
      mSurface->DeleteAttachedSurface(0, depth);
      depth->Release();
    }
  }
  ReleaseSurface();
}

void TDxTextureData::ReleaseSurface() {
  if (!mSurface) return;
  DDSURFACEDESC2 d;
  ClearDesc(&d);
  // The size must be read while the surface still exists. Pitch is in bytes, so 256 rows of 1024
  // bytes report 262144.
  if (SUCCEEDED(mSurface->GetSurfaceDesc(&d))) DxHost()->ReleaseTextureMemory(d.dwHeight * u32(d.lPitch));
  mSurface->Release();
  mSurface = nullptr;
}

// True does not promise a surface: mSurface stays null after an unsupported mode, for a render
// target without a device, or when creation failed on an invalid device. Callers have to test
// mSurface themselves.
bool TDxTextureData::CreateSurface(i32 width, i32 height, bool clear) {
  TDxHost* host = DxHost();
  const i32 requestedWidth = width, requestedHeight = height;
  // 1. Square-only devices get square power-of-two surfaces.
  mPadX = mPadY = 0;
  if (!(mFlags & kTexSimple) && host->SquareTexturesOnly() && width != height) {
    // For 300 x 100 the side is 512, with padding of 106 and 206 to centre the image. Sizes that
    // are already square skip this step, whether or not they are powers of two.
    const i32 side = i32(std::max(NextPowerOfTwo(u32(width)), NextPowerOfTwo(u32(height))));
    mPadX = (side - width) / 2;
    mPadY = (side - height) / 2;
    width = height = side;
  }
  IDirect3DDevice7* device = host->Device();
  IDirectDraw7* dd = host->DirectDraw();
  const bool render = (mFlags & kTexRenderTarget) != 0;
  mWidth = u32(requestedWidth);
  mHeight = u32(requestedHeight);
  // 2. No device: only the sizes.
  if (!device || !dd) {
    mSurfaceWidth = NextPowerOfTwo(u32(width));
    mSurfaceHeight = NextPowerOfTwo(u32(height));
    return render;
  }
  // The old surface goes first, so its memory is free for the new one. Without a device this point
  // is not reached and the old surface stays.
  ReleaseSurface();
  if (render || (mFlags & kTexSimple)) {
    switch (CreateDirect(width, height, render)) {
      case kDirectMade: break;
      case kDirectNone: break;  // D3DX below
      case kDirectUnsupported: return render;
      case kDirectAsTexture:
        // The texture squares its own size again: start from the size asked for.
        mFlags = u8(mFlags & ~kTexRenderTarget);
        return CreateSurface(requestedWidth, requestedHeight, true);
    }
  }
  if (!mSurface && !CreateWithD3DX(width, height, requestedWidth, requestedHeight)) {
    mWidth = u32(requestedWidth);
    mHeight = u32(requestedHeight);
    if (!host->IsDeviceValid()) return true;
    ReleaseSurface();
    return false;
  }
  mWidth = u32(requestedWidth);
  mHeight = u32(requestedHeight);
  if (!mSurface) return true;  // D3DX reported the mode unsupported
  // D3DX textures are left as created, even when the caller asked for clearing.
  if (clear && !mLoadedThroughD3DX) Clear();
  if (render && (mFlags & kTexAlpha)) {
    IDirectDrawSurface7* current = nullptr;
    // GetRenderTarget adds a reference, which is given back once the trial switch is over.
    device->GetRenderTarget(&current);
    host->SwitchRenderTarget(current, mSurface);
    if (current) current->Release();
  }
  return true;
}

// The screen's description (its pixel format above all).
static void GetScreenDesc(TDxHost* host, DDSURFACEDESC2* screen) {
  ClearDesc(screen);
  if (IDirectDrawSurface7* s = host->ScreenSurface()) s->GetSurfaceDesc(screen);
  else host->DirectDraw()->GetDisplayMode(screen);
}

// The device's alpha format of that depth, found once (empty when it has none).
static const DDPIXELFORMAT& AlphaFormat(IDirect3DDevice7* device, DWORD depth) {
  // The cache holds one depth at a time: asking for 16 after 32 drops the entry and enumerates
  // again. The returned reference is to that shared entry, so callers copy it before another
  // lookup can change it.
  if (gAlphaFormat.dwSize == 0 || gAlphaFormat.dwRGBBitCount != depth) {
    TDxTextureData::ClearAlphaFormatCache();
    device->EnumTextureFormats(&ChooseAlphaFormat, &depth);
  }
  return gAlphaFormat;
}

bool TDxTextureData::PlainSurfaceFormat(bool alpha, DDPIXELFORMAT* format) {
  TDxHost* host = DxHost();
  if (!host || !host->Device() || !host->DirectDraw()) return false;
  DDSURFACEDESC2 screen;
  GetScreenDesc(host, &screen);
  *format = alpha ? AlphaFormat(host->Device(), screen.ddpfPixelFormat.dwRGBBitCount) : screen.ddpfPixelFormat;
  return format->dwSize != 0;
}

bool TDxTextureData::AdoptPixels(i32 width, i32 height, void* pixels, i32 pitch, const DDPIXELFORMAT& format) {
  TDxHost* host = DxHost();
  IDirectDraw7* dd = host->DirectDraw();
  IDirect3DDevice7* device = host->Device();
  // Only a plain texture that CreateDirect would put in system memory, in the format it
  // would give it first.
  if (!pixels || width <= 0 || height <= 0 || !dd || !device || !(mFlags & kTexSimple) || (mFlags & kTexRenderTarget) ||
      (HardwareDevice(device) && !(mFlags & kTexSlow)))
    return false;
  DDPIXELFORMAT own;
  // The formats are compared by pixel kind, and an unknown kind is refused even if both sides are
  // unknown.
  if (!PlainSurfaceFormat((mFlags & kTexAlpha) != 0, &own) || QoPixelKindOf(format) == TQoPixelKind::kUnknown ||
      QoPixelKindOf(own) != QoPixelKindOf(format))
    return false;
  // A refusal above keeps the old surface; a failure from here on leaves the texture without one.
  ReleaseSurface();
  DDSURFACEDESC2 desc;
  ClearDesc(&desc);
  desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT | DDSD_PITCH | DDSD_LPSURFACE;
  if (host->SeparateTextureMemories()) desc.dwFlags |= DDSD_TEXTURESTAGE;
  desc.dwWidth = DWORD(width);
  desc.dwHeight = DWORD(height);
  desc.lPitch = pitch;
  // The surface is laid over the caller's memory, with no copy made here, so the pixels must stay
  // valid as long as the surface uses them.
  desc.lpSurface = pixels;
  desc.ddpfPixelFormat = own;
  desc.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY;
  if (FAILED(dd->CreateSurface(&desc, &mSurface, nullptr))) {
    mSurface = nullptr;
    return false;
  }
  mWidth = mSurfaceWidth = u32(width);
  mHeight = mSurfaceHeight = u32(height);
  mPadX = mPadY = 0;
  mLoadedThroughD3DX = false;
  return true;
}

// Render and simple surfaces straight from DirectDraw in the screen's format.
TDxTextureData::TDirectResult TDxTextureData::CreateDirect(i32 width, i32 height, bool render) {
  TDxHost* host = DxHost();
  IDirectDraw7* dd = host->DirectDraw();
  IDirect3DDevice7* device = host->Device();
  DDSURFACEDESC2 screen;
  GetScreenDesc(host, &screen);
  const bool simple = (mFlags & kTexSimple) != 0;
  const bool alpha = (mFlags & kTexAlpha) != 0;
  DDSURFACEDESC2 desc;
  ClearDesc(&desc);
  desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
  if (host->SeparateTextureMemories()) desc.dwFlags |= DDSD_TEXTURESTAGE;
  desc.dwWidth = DWORD(width);
  desc.dwHeight = DWORD(height);
  desc.ddpfPixelFormat = screen.ddpfPixelFormat;
  // Video memory needs a hardware device, and a simple texture flagged kTexSlow stays in system
  // memory even then.
  const DWORD memory = (HardwareDevice(device) && !(simple && (mFlags & kTexSlow))) ? DDSCAPS_VIDEOMEMORY : DDSCAPS_SYSTEMMEMORY;
  desc.ddsCaps.dwCaps = (simple ? DDSCAPS_OFFSCREENPLAIN : DDSCAPS_TEXTURE) | (render ? DDSCAPS_3DDEVICE : 0u) | memory;
  HRESULT hr;
  if (!alpha) {
    hr = dd->CreateSurface(&desc, &mSurface, nullptr);
    // An unsupported mode is not retried. The sizes are still filled in, so the texture has usable
    // dimensions without a surface.
    if (hr == DDERR_UNSUPPORTEDMODE) {
      mSurface = nullptr;
      mSurfaceWidth = NextPowerOfTwo(u32(width));
      mSurfaceHeight = NextPowerOfTwo(u32(height));
      return kDirectUnsupported;
    }
    if (FAILED(hr)) {
      mSurface = nullptr;
      // Exactly one of the two memory bits is set, so the exclusive or swaps them: video becomes
      // system, and the reverse, for one more try.
      desc.ddsCaps.dwCaps ^= DDSCAPS_VIDEOMEMORY | DDSCAPS_SYSTEMMEMORY;
      hr = dd->CreateSurface(&desc, &mSurface, nullptr);
      if (FAILED(hr)) mSurface = nullptr;
    }
  } else {
    DWORD depth = screen.ddpfPixelFormat.dwRGBBitCount;
    if (render && host->NoSixteenBitRenderTargets()) {
      // These devices need a 32-bit target whatever the screen depth is. The cache is emptied so
      // that the choice is made afresh.
      depth = 32;
      ClearAlphaFormatCache();
    }
    // Called for its effect on gAlphaFormat, which is read next; dwSize stays 0 if the device has
    // no alpha format of this depth.
    AlphaFormat(device, depth);
    hr = E_FAIL;
    if (gAlphaFormat.dwSize != 0) {
      desc.ddpfPixelFormat = gAlphaFormat;
      hr = dd->CreateSurface(&desc, &mSurface, nullptr);
      if (FAILED(hr)) {
        mSurface = nullptr;
        Check(hr, __LINE__);
      }
    }
    if (FAILED(hr)) {
      // With no usable enumerated format, one is built by hand: 4-4-4-4 on a 16-bit screen,
      // otherwise 32 bits with alpha in the top byte and the screen's colour masks.
      DDPIXELFORMAT f = screen.ddpfPixelFormat;
      f.dwFlags |= DDPF_ALPHAPIXELS;
      if (f.dwRGBBitCount == 16) {
        f.dwRGBAlphaBitMask = 0xF000;
        f.dwRBitMask = 0x0F00;
        f.dwGBitMask = 0x00F0;
        f.dwBBitMask = 0x000F;
      } else {
        f.dwRGBBitCount = 32;
        f.dwRGBAlphaBitMask = 0xFF000000u;
      }
      desc.ddpfPixelFormat = f;
      hr = dd->CreateSurface(&desc, &mSurface, nullptr);
      if (FAILED(hr)) {
        // The last try with this format asks for video memory, whichever kind was requested
        // before.
        desc.ddsCaps.dwCaps |= DDSCAPS_VIDEOMEMORY;
        desc.ddsCaps.dwCaps &= ~DDSCAPS_SYSTEMMEMORY;
        hr = dd->CreateSurface(&desc, &mSurface, nullptr);
      }
      if (FAILED(hr)) {
        mSurface = nullptr;
        // A render target hands over to CreateSurface, which starts again as an ordinary texture.
        // Others try once more in the screen's own format, giving up alpha and leaving the memory
        // kind open.
        if (render) return kDirectAsTexture;
        desc.ddsCaps.dwCaps = DDSCAPS_TEXTURE;
        desc.ddpfPixelFormat = screen.ddpfPixelFormat;
        hr = dd->CreateSurface(&desc, &mSurface, nullptr);
        if (FAILED(hr)) mSurface = nullptr;
      }
    }
  }
  if (!mSurface) return kDirectNone;
  DDSURFACEDESC2 got;
  ClearDesc(&got);
  // The size is read back from the surface, because later clamping relies on what was really
  // created.
  mSurface->GetSurfaceDesc(&got);
  mSurfaceWidth = got.dwWidth;
  mSurfaceHeight = got.dwHeight;
  mLoadedThroughD3DX = false;
  if (alpha && !(got.ddpfPixelFormat.dwFlags & DDPF_ALPHAPIXELS))
    LogPrintf("SURFACE request FAILED to get DDPF_ALPHAPIXELS.");
  // Must follow the read-back above, as the depth buffer takes its size from mSurfaceWidth and
  // mSurfaceHeight.
  if (render) CreateDepthBuffer();
  return kDirectMade;
}

// A render surface gets a depth buffer like the one of the device's current target.
void TDxTextureData::CreateDepthBuffer() {
  IDirect3DDevice7* device = DxHost()->Device();
  IDirectDraw7* dd = DxHost()->DirectDraw();
  IDirectDrawSurface7* current = nullptr;
  // Without a current target there is no depth format to copy, so the surface gets no depth
  // buffer. Failures further down are only logged, and the render surface stays in use.
  if (FAILED(device->GetRenderTarget(&current)) || !current) return;
  DDSCAPS2 zcaps{DDSCAPS_ZBUFFER, 0, 0, 0};
  IDirectDrawSurface7* depth = nullptr;
  if (SUCCEEDED(current->GetAttachedSurface(&zcaps, &depth)) && depth) {
    DDSURFACEDESC2 zd;
    ClearDesc(&zd);
    depth->GetSurfaceDesc(&zd);
    DDSURFACEDESC2 desc;
    ClearDesc(&desc);
    desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
    desc.dwWidth = mSurfaceWidth;
    desc.dwHeight = mSurfaceHeight;
    desc.ddpfPixelFormat = zd.ddpfPixelFormat;
    desc.ddsCaps = zd.ddsCaps;
    IDirectDrawSurface7* mine = nullptr;
    HRESULT hr = dd->CreateSurface(&desc, &mine, nullptr);
    if (FAILED(hr)) {
      Check(hr, __LINE__);
      LogPrintf("FAILED to create z-buffer for render surface!");
    } else {
      hr = mSurface->AddAttachedSurface(mine);
      if (FAILED(hr)) {
        Check(hr, __LINE__);
        LogPrintf("FAILED to attach z-buffer for render surface!");
      }
      // A successful attach holds its own reference, so this one is dropped either way; after a
      // failed attach it frees the buffer.
      mine->Release();
    }
    depth->Release();
  }
  current->Release();
}

bool TDxTextureData::CreateWithD3DX(i32 width, i32 height, i32 requestedWidth, i32 requestedHeight) {
  TDxHost* host = DxHost();
  IDirect3DDevice7* device = host->Device();
  DDSURFACEDESC2 screen;
  GetScreenDesc(host, &screen);
  const bool alpha = (mFlags & kTexAlpha) != 0;
  const bool sixteen = screen.ddpfPixelFormat.dwRGBBitCount == 16;
  D3DX_SURFACEFORMAT format = sixteen ? (alpha ? D3DX_SF_A4R4G4B4 : D3DX_SF_R5G6B5)
                                      : (alpha ? D3DX_SF_A8R8G8B8 : D3DX_SF_X8R8G8B8);
  const D3DX_SURFACEFORMAT wanted = format;
  DWORD flags = (mFlags & kTexMipmap) ? 0u : D3DX_TEXTURE_NOMIPMAP;
  // Passed by address together with the format, because D3DX may change them to what the device
  // supports. The code below therefore works from the returned values.
  DWORD w = DWORD(width), h = DWORD(height), levels = 0;
  HRESULT hr = D3DXCreateTexture(device, &flags, &w, &h, &format, nullptr, &mSurface, &levels);
  if (FAILED(hr)) {
    mSurface = nullptr;
    if (hr != DDERR_UNSUPPORTEDMODE && host->IsDeviceValid()) Check(hr, __LINE__);
    // An unsupported mode counts as success with a null mSurface, which CreateSurface checks for.
    return hr == DDERR_UNSUPPORTEDMODE;
  }
  // -1 stands for the whole mipmap chain: SetPixels turns it into D3DX_DEFAULT with linear
  // filtering. 0 addresses the top level alone with point filtering.
  mMipLevel = (mFlags & kTexMipmap) ? -1 : 0;
  // Replaces the padding worked out in CreateSurface. Asking for 100 x 60 and getting 128 x 64
  // gives 14 and 2.
  mPadX = (i32(w) - requestedWidth) / 2;
  mPadY = (i32(h) - requestedHeight) / 2;
  mSurfaceWidth = w;
  mSurfaceHeight = h;
  mLoadedThroughD3DX = true;
  // On a 32-bit screen, any other format than the one requested is treated as a shortage of video
  // memory and reported to the host.
  if (screen.ddpfPixelFormat.dwRGBBitCount == 32 && format != wanted) {
    LogPrintf("D3DXCreateTexture::CreateSurface: Created a 16 bit texture when requesting 32 bits. Switching to 16 bit mode");
    host->OnOutOfVideoMemory();
  }
  return true;
}

// Pitch counts pixels, not bytes, and the source must hold pitch times height of them.
bool TDxTextureData::SetPixels(i32 pitch, i32 height, const u32* pixels) {
  if (!mSurface || !pixels || pitch <= 0 || height <= 0) return false;
  // Only what fits the surface actually created (it may be smaller than asked).
  const i32 columns = std::min({i32(mWidth), pitch, i32(mSurfaceWidth)});
  const i32 rows = std::min(height, i32(mSurfaceHeight));
  // Nothing to write is a success, not an error.
  if (columns <= 0 || rows <= 0) return true;
  if (mLoadedThroughD3DX) {
    RECT dest{0, 0, std::min(pitch, i32(mSurfaceWidth)), rows};
    HRESULT hr = D3DXLoadTextureFromMemory(DxHost()->Device(), mSurface, mMipLevel == -1 ? D3DX_DEFAULT : DWORD(mMipLevel),
                                           const_cast<u32*>(pixels), nullptr, D3DX_SF_A8R8G8B8, DWORD(pitch) * 4, &dest,
                                           mMipLevel == -1 ? D3DX_FT_LINEAR : D3DX_FT_POINT);
    if (FAILED(hr)) Check(hr, __LINE__);
    return true;
  }
  return WritePixels(pitch, rows, pixels);
}

bool TDxTextureData::WritePixels(i32 pitch, i32 rows, const u32* pixels) {
  DDSURFACEDESC2 d;
  ClearDesc(&d);
  HRESULT hr = mSurface->Lock(nullptr, &d, DDLOCK_WAIT, nullptr);
  if (FAILED(hr)) {
    Check(hr, __LINE__);
    return false;
  }
  // Clamped again to the locked size. With mWidth 300, pitch 320 and a surface 256 wide, 256
  // columns are written.
  const i32 columns = std::min({i32(mWidth), pitch, i32(d.dwWidth)});
  PackPixels(d.ddpfPixelFormat, (mFlags & kTexAlpha) != 0, pixels, pitch, std::min(rows, i32(d.dwHeight)), columns,
             static_cast<u8*>(d.lpSurface), i32(d.lPitch));
  hr = mSurface->Unlock(nullptr);
  if (FAILED(hr)) {
    Check(hr, __LINE__);
    return false;
  }
  return true;
}

void TDxTextureData::PackPixels(const DDPIXELFORMAT& format, bool alpha, const u32* pixels, i32 pitch, i32 rows,
                                i32 columns, u8* dest, i32 destPitch) {
  const TQoPixelLayout layout(format);
  if (!layout.IsValid() || columns <= 0) return;
  // Without alpha each pixel is made opaque before packing: 0x00123456 becomes 0xFF123456. The
  // change is made in a row buffer because the source is const.
  const u32 opaque = alpha ? 0u : 0xFF000000u;
  std::vector<u32> row(static_cast<size_t>(columns));
  for (i32 y = 0; y < rows; ++y) {
    const u32* src = pixels + size_t(y) * size_t(pitch);
    for (i32 x = 0; x < columns; ++x) row[size_t(x)] = src[x] | opaque;
    // Source rows advance by pitch in pixels, destination rows by destPitch in bytes.
    layout.PackRow(row.data(), dest + size_t(y) * size_t(destPitch), columns);
  }
}

// Copies the overlap of surface and buffer from the top left; the rest of dest keeps its contents.
// Pitch is in pixels, and textures without alpha come back opaque.
bool TDxTextureData::CopyPixelsTo(i32 pitch, i32 height, u32* dest) {
  if (!mSurface || !dest || pitch <= 0 || height <= 0) return false;
  DDSURFACEDESC2 d;
  ClearDesc(&d);
  HRESULT hr = mSurface->Lock(nullptr, &d, DDLOCK_WAIT, nullptr);
  if (FAILED(hr)) {
    Check(hr, __LINE__);
    return false;
  }
  const TQoPixelLayout layout(d.ddpfPixelFormat);
  bool ok = layout.IsValid();
  if (ok) {
    const i32 columns = std::min(i32(d.dwWidth), pitch);
    const i32 rows = std::min(i32(d.dwHeight), height);
    const u32 opaque = (mFlags & kTexAlpha) ? 0u : 0xFF000000u;
    for (i32 y = 0; y < rows; ++y) {
      u32* out = dest + size_t(y) * size_t(pitch);
      layout.UnpackRow(static_cast<const u8*>(d.lpSurface) + size_t(y) * size_t(d.lPitch), out, columns);
      if (opaque)
        for (i32 x = 0; x < columns; ++x) out[x] |= opaque;
    }
  }
  // Reached for an unknown pixel layout too, so a successful lock is always undone.
  hr = mSurface->Unlock(nullptr);
  if (FAILED(hr)) Check(hr, __LINE__);
  return ok;
}

bool TDxTextureData::Lock(void** pixels, i32* pitch) {
  if (!mSurface || !pixels || !pitch) return false;
  DDSURFACEDESC2 d;
  ClearDesc(&d);
  HRESULT hr = mSurface->GetSurfaceDesc(&d);
  if (FAILED(hr)) Check(hr, __LINE__);
  // This layout is given out in place, and the surface stays locked until Unlock. The byte pitch
  // is divided by 4, so 1024 bytes become 256 pixels.
  if (IsArgb8888(d.ddpfPixelFormat)) {
    hr = mSurface->Lock(nullptr, &d, DDLOCK_WAIT, nullptr);
    if (SUCCEEDED(hr)) {
      *pixels = d.lpSurface;
      *pitch = d.lPitch / 4;
      return true;
    }
  }
  delete[] mConversion;
  const size_t count = size_t(mSurfaceWidth) * mSurfaceHeight;
  // The parentheses zero the buffer, so anything the copy does not fill reads as 0.
  mConversion = new u32[count]();
  *pitch = i32(mSurfaceWidth);
  if (!CopyPixelsTo(i32(mSurfaceWidth), i32(mSurfaceHeight), mConversion)) {
    delete[] mConversion;
    mConversion = nullptr;
    return false;
  }
  *pixels = mConversion;
  return true;
}

void TDxTextureData::Unlock() {
  if (!mSurface) return;
  // No conversion buffer means Lock handed out the surface's own memory, so ending that lock is
  // enough.
  if (!mConversion) {
    mSurface->Unlock(nullptr);
    return;
  }
  DDSURFACEDESC2 d;
  ClearDesc(&d);
  mSurface->GetSurfaceDesc(&d);
  // Written back through the direct conversion, even for a D3DX texture.
  const bool d3dx = mLoadedThroughD3DX;
  // SetPixels picks its route by this flag; switched off, it goes to WritePixels. The old value is
  // put back afterwards so that later uploads use D3DX again.
  mLoadedThroughD3DX = false;
  if (!SetPixels(i32(mSurfaceWidth), i32(mSurfaceHeight), mConversion)) DxHost()->MarkBrokenThrottled();
  mLoadedThroughD3DX = d3dx;
  delete[] mConversion;
  mConversion = nullptr;
}

void TDxTextureData::Clear() {
  if (!mSurface) return;
  DDBLTFX fx;
  // Zeroing the structure also sets the fill colour to 0, so every pixel bit is cleared.
  std::memset(&fx, 0, sizeof fx);
  fx.dwSize = sizeof fx;
  HRESULT hr = mSurface->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT, &fx);
  // A lost surface is restored and filled once more; a second failure is just logged.
  if (hr == DDERR_SURFACELOST) {
    mSurface->Restore();
    hr = mSurface->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT, &fx);
  }
  if (FAILED(hr)) Check(hr, __LINE__);
}

void TDxTextureData::CopyTo(i32 x, i32 y, const TRect* source, TTextureData* destination) {
  if (!mSurface) return;
  TDxHost* host = DxHost();
  // The destination must really be a TDxTextureData, as the cast is unchecked; null means the
  // screen surface.
  TDxTextureData* dest = static_cast<TDxTextureData*>(destination);
  IDirectDrawSurface7* target = dest ? dest->mSurface : host->ScreenSurface();
  if (!target) {
    host->MarkBrokenThrottled();
    return;
  }
  RECT src = source ? RECT{source->left, source->top, source->right, source->bottom}
                    : RECT{0, 0, LONG(mWidth), LONG(mHeight)};
  const bool scaled = !dest && host->IsActiveXMode();
  RECT dst{x, y, x + (src.right - src.left), y + (src.bottom - src.top)};
  HRESULT hr;
  if (scaled) {
    const f32 s = host->ViewportScale();
    // Adding 0.5 before the cast rounds to the nearest pixel: at scale 1.5, an edge at 5 moves to
    // 8 and one at 11 to 17.
    dst = RECT{LONG(f32(src.left) * s + 0.5f), LONG(f32(src.top) * s + 0.5f), LONG(f32(src.right) * s + 0.5f),
               LONG(f32(src.bottom) * s + 0.5f)};
    hr = target->Blt(&dst, mSurface, &src, DDBLT_WAIT, nullptr);
  } else {
    hr = target->BltFast(DWORD(x), DWORD(y), mSurface, &src, DDBLTFAST_WAIT);
  }
  // A lost surface gets no second attempt through device contexts; the handler is marked broken
  // instead.
  if (hr == DDERR_SURFACELOST) {
    host->MarkBrokenThrottled();
    return;
  }
  if (SUCCEEDED(hr)) return;
  // Each kind of copy logs its first failure and stays quiet afterwards, while the fallback below
  // still runs every time.
  bool& logged = scaled ? gLoggedBltFailure : gLoggedBltFastFailure;
  if (!logged) {
    logged = true;
    Check(hr, __LINE__);
  }
  // The same copy through device contexts.
  HDC from = nullptr, to = nullptr;
  HRESULT a = mSurface->GetDC(&from);
  if (FAILED(a)) Check(a, __LINE__);
  HRESULT b = target->GetDC(&to);
  if (FAILED(b)) Check(b, __LINE__);
  // Both contexts are needed to draw. If just one was obtained, nothing is copied, but it is still
  // released below.
  if (from && to) {
    if (scaled)
      StretchBlt(to, dst.left, dst.top, dst.right - dst.left, dst.bottom - dst.top, from, src.left, src.top,
                 src.right - src.left, src.bottom - src.top, SRCCOPY);
    else
      BitBlt(to, x, y, src.right - src.left, src.bottom - src.top, from, src.left, src.top, SRCCOPY);
  }
  if (to) target->ReleaseDC(to);
  if (from) mSurface->ReleaseDC(from);
}

void TDxTextureData::Restore() {
  TDxHost* host = DxHost();
  // Without a file there is no content to bring back, so a cleared surface of the same size is
  // made. mWidth and mHeight hold the requested size, so padding does not add up over repeated
  // restores.
  if (mFile.IsEmpty()) {
    if (!CreateSurface(i32(mWidth), i32(mHeight), true)) {
      LogPrintf("TDxTextureData::Restore: Failed to re-create a %d x %d texture.", int(mWidth), int(mHeight));
      host->MarkBrokenThrottled();
    }
    return;
  }
  if (!mMaskFile.IsEmpty()) {
    if (!Load(mFile, mMaskFile)) {
      LogPrintf("TDxTextureData::Restore: Failed to restore from file %s and %s.", mFile.CStr(), mMaskFile.CStr());
      // The handler is marked broken only if both images exist. A missing file is logged and left
      // at that, since a new device would not bring it back.
      if (ImageFileExists(mFile) && ImageFileExists(mMaskFile)) host->MarkBrokenThrottled();
    }
    return;
  }
  if (!Load(mFile, TStr(""))) {
    LogPrintf("TDxTextureData::Restore: Failed to restore from file %s.", mFile.CStr());
    if (ImageFileExists(mFile)) host->MarkBrokenThrottled();
  }
}
