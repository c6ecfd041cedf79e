// Viewports, the clip rectangle and drawing into textures through the back surface.
#include <algorithm>

#include "core/base/log.h"
#include "win/display/directx.h"
#include "win/display/displaylinks.h"
#include "win/display/dxdisplayhandler.h"

#ifndef DDERR_CURRENTLYNOTAVAIL
// Stands in when the DirectDraw headers lack this code. SetRenderTargetSurface compares against it
// to tell this failure from other viewport errors.
#define DDERR_CURRENTLYNOTAVAIL MAKE_DDHRESULT(40)
#endif

namespace {

// Where a channel mask's bits sit relative to a byte: positive shifts right.
i32 MaskShift(DWORD mask) {
  // __builtin_ctz is undefined for 0, so an absent channel must leave early.
  if (mask == 0) return 0;
  i32 low = __builtin_ctz(mask);
  i32 bits = __builtin_popcount(mask);
  return low + bits - 8;
}

// Shifting by a negative count is undefined in C++, hence the two directions. Channels narrower
// than 8 bits get zeros below: a full 5-bit value 0x1F becomes 0xF8, not 0xFF.
u32 ShiftChannel(u32 value, i32 shift) { return shift >= 0 ? value >> shift : value << -shift; }

// Assembles the pixel from single bytes, lowest first, so it needs no alignment and does not read
// past the end of a 24-bit pixel.
u32 ReadPixel(const u8* p, DWORD bits) {
  switch (bits) {
    case 15:
    case 16: return u32(p[0]) | (u32(p[1]) << 8);
    case 24: return u32(p[0]) | (u32(p[1]) << 8) | (u32(p[2]) << 16);
    case 32: return u32(p[0]) | (u32(p[1]) << 8) | (u32(p[2]) << 16) | (u32(p[3]) << 24);
    default: return 0;
  }
}

// 15-bit pixels occupy two bytes, but 15 / 8 would give 1.
u32 BytesPerPixel(DWORD bits) { return bits == 15 ? 2 : bits / 8; }

}  // namespace

// Clamps rect to the size of bounds before handing it to the device. In bounds of 640 by 480, a
// rectangle from -10 to 700 becomes 0 to 640, and one lying wholly to the right keeps a single
// column at x = 639. Just the width and height of bounds count, so its origin is taken to be 0, 0.
HRESULT SetDeviceViewport(const TRect& rect, IDirect3DDevice7* device, const TRect& bounds) {
  i32 x = std::max(rect.left, 0);
  i32 y = std::max(rect.top, 0);
  i32 right = std::max(rect.right, x);
  i32 bottom = std::max(rect.bottom, y);
  const i32 bw = bounds.GetWidth(), bh = bounds.GetHeight();
  if (x >= bw) x = bw - 1;
  if (y >= bh) y = bh - 1;
  if (right > bw) right = bw;
  if (bottom > bh) bottom = bh;
  i32 width = right - x, height = bottom - y;
  TDisplayPlatform& platform = GetDisplayPlatform();
  if (platform.IsEmbedded()) {
    f32 s = platform.GetViewportScale();
    // Adding 0.5 before the cast rounds to the nearest pixel, which holds because the clamped
    // values are not negative here for bounds with area.
    auto scaled = [s](i32 v) { return static_cast<i32>(static_cast<f32>(v) * s + 0.5f); };
    x = scaled(x);
    y = scaled(y);
    width = scaled(width);
    height = scaled(height);
    if (s != 0.0f) {
      i32 dw = 0, dh = 0;
      if (TDXDisplayHandler* handler = TDXDisplayHandler::GetInstance()) handler->GetDisplaySize(&dw, &dh, nullptr);
      // Start and size are rounded separately, so their sum can pass the display's edge. At scale
      // 1.5, x = 1 and width = 639 become 2 and 959, ending at 961, while a display 640 wide ends
      // at 960; the width is cut to 958.
      if (static_cast<f32>(dw) < static_cast<f32>(x + width) / s) width = scaled(dw) - x;
      if (static_cast<f32>(dh) < static_cast<f32>(y + height) / s) height = scaled(dh) - y;
    }
  }
  // A rectangle that clamps to nothing (bounds without area) is refused, not wrapped.
  if (x < 0 || y < 0 || width < 0 || height < 0) return DDERR_INVALIDPARAMS;
  D3DVIEWPORT7 vp{DWORD(x), DWORD(y), DWORD(width), DWORD(height), 0.0f, 1.0f};
  return device->SetViewport(&vp);
}

// Stores the rectangle first because ApplyViewport reads it from mViewport, then puts the old one
// back if the device refuses. Without a device nothing changes.
void TDXDisplayHandler::SetViewport(i32 left, i32 top, i32 right, i32 bottom) {
  TDXDisplayData& d = *mData;
  if (!d.mDevice) return;
  d.mProjectionDirty = true;
  TRect old = d.mViewport;
  d.mViewport = TRect(left, top, right, bottom);
  if (!ApplyViewport()) {
    LogPrintf("Bad viewport: %d, %d, %d, %d", left, top, right, bottom);
    d.mViewport = old;
  }
}

void TDXDisplayHandler::GetViewport(i32* left, i32* top, i32* right, i32* bottom) const {
  const TRect& v = mData->mViewport;
  *left = v.left;
  *top = v.top;
  *right = v.right;
  *bottom = v.bottom;
}

// The current viewport is saved even if the new one is refused, so a PopViewport must follow in
// either case.
void TDXDisplayHandler::PushViewport(i32 left, i32 top, i32 right, i32 bottom) {
  mData->mViewportStack.push_front(mData->mViewport);
  SetViewport(left, top, right, bottom);
}

void TDXDisplayHandler::PopViewport() {
  TDXDisplayData& d = *mData;
  // An unpaired pop keeps the current viewport rather than reading an empty stack.
  if (d.mViewportStack.empty()) return;
  d.mViewport = d.mViewportStack.front();
  d.mViewportStack.pop_front();
  if (d.mDevice) CheckDeviceCall(SetDeviceViewport(d.mViewport, d.mDevice, d.mWindowRect), __LINE__);
  d.mProjectionDirty = true;
}

// The clip rectangle is kept even when this returns false, as it does without a device, and limits
// later SetViewport calls too.
bool TDXDisplayHandler::SetClipRect(const TRect& rect) {
  mData->mClipRect = rect;
  mData->mProjectionDirty = true;
  return ApplyViewport();
}

bool TDXDisplayHandler::ApplyViewport() {
  TDXDisplayData& d = *mData;
  if (!d.mDevice) return false;
  TRect r;
  // The intersection goes to the device alone; mViewport keeps its full size, which SetPerspective
  // needs to work out how much was cut off.
  r.SetIntersection(d.mViewport, d.mClipRect);
  HRESULT result = SetDeviceViewport(r, d.mDevice, d.mWindowRect);
  CheckDeviceCall(result, __LINE__);
  return !FAILED(result);
}

bool TDXDisplayHandler::IsRenderingToScreen() const { return !mData->mTargetTexture; }

// Sleeps between polls to give up the processor. Any status other than "still drawing", errors
// included, ends the wait, as does a missing front buffer.
void TDXDisplayHandler::WaitForFlip() {
  IDirectDrawSurface7* front = mData->mContext->GetFrontBuffer();
  while (front && front->GetFlipStatus(DDGFS_ISFLIPDONE) == DDERR_WASSTILLDRAWING) GetDisplayPlatform().Sleep(1);
}

// Textures are drawn by way of the back surface: this prepares it, and EndRenderTarget copies the
// result into the texture. Modes 2 and 3 start from the texture's present content, and mode 4
// gathers alpha. After a true result EndRenderTarget must be called, since the viewport is pushed
// and the scale changed.
bool TDXDisplayHandler::BeginRenderTarget(const TTextureRef& texture, i32 mode) {
  TDXDisplayData& d = *mData;
  if (!d.mDevice || d.mBroken || !texture) return false;
  TDisplayTextureLink& textures = GetDisplayTextureLink();
  IDirectDrawSurface7* surface = textures.GetSurface(texture.get());
  if (!surface) {
    MarkBroken();
    return false;
  }
  d.mTargetMode = mode;
  // From here on IsRenderingToScreen is false and SetBlendMode sees the target mode.
  d.mTargetTexture = texture;
  TDisplayPlatform& platform = GetDisplayPlatform();
  WaitForFlip();
  // The scale must be 1 before PushViewport, so that on an embedded platform the viewport is
  // measured in texels and not enlarged to screen pixels.
  platform.SetViewportScale(1.0f);
  const i32 tw = textures.GetWidth(texture.get()), th = textures.GetHeight(texture.get());
  PushViewport(0, 0, tw, th);
  d.mScreenRect = d.mViewport;
  platform.SetWindowsDirty();
  if (mode == 2 || mode == 3) {
    // A DirectDraw blit fails if its rectangle leaves a surface, so the area is limited to the
    // window as well as the target.
    RECT area{0, 0, std::min(d.mScreenRect.right, d.mWindowRect.right),
              std::min(d.mScreenRect.bottom, d.mWindowRect.bottom)};
    if (d.mRenderTarget) CheckDeviceCall(d.mRenderTarget->Blt(&area, surface, &area, DDBLT_WAIT, nullptr), __LINE__);
  } else if (mode == 4) {
    DrawRect(0, 0, tw, th, TColor(0, 0, 0, 0), TTextureRef());
  }
  WaitForFlip();
  if (!BeginDraw(false)) {
    // Drops the target, the pushed viewport and the unit scale, so an EndRenderTarget call after
    // this failure finds no target and returns early.
    d.mTargetTexture.reset();
    PopViewport();
    platform.SetViewportScale(platform.GetSavedViewportScale());
    return false;
  }
  return true;
}

void TDXDisplayHandler::EndRenderTarget() {
  TDXDisplayData& d = *mData;
  TDisplayPlatform& platform = GetDisplayPlatform();
  platform.SetViewportScale(platform.GetSavedViewportScale());
  if (!d.mTargetTexture) return;
  EndDraw(false);
  PopViewport();
  // Taken before mScreenRect returns to the window rectangle, because it still describes the
  // target here. A 1024 by 512 texture in an 800 by 600 window gives an area of 800 by 512.
  TRect area(0, 0, d.mScreenRect.right, d.mScreenRect.bottom);
  d.mScreenRect = d.mWindowRect;
  area.right = std::min(area.right, d.mWindowRect.right);
  area.bottom = std::min(area.bottom, d.mWindowRect.bottom);
  TTextureRef texture = d.mTargetTexture;
  switch (d.mTargetMode) {
    case 0:
    case 1:
    case 2:
    case 3: {
      const DDSURFACEDESC2* mode = d.mContext->GetDisplayModeDesc();
      bool copied = false;
      // The direct blit is tried just for 32-bit displays; for other depths, or if it fails,
      // CopyBackBufferToTexture converts the pixels.
      if (mode && mode->ddpfPixelFormat.dwRGBBitCount == 32) {
        IDirectDrawSurface7* surface = GetDisplayTextureLink().GetSurface(texture.get());
        if (!surface) {
          MarkBroken();
          d.mTargetTexture.reset();
          return;
        }
        RECT r{area.left, area.top, area.right, area.bottom};
        copied = d.mRenderTarget && surface->Blt(&r, d.mRenderTarget, &r, DDBLT_WAIT, nullptr) == DD_OK;
      }
      if (!copied) CopyBackBufferToTexture(texture, area);
      // Mode 1 keeps whatever alpha the copy left; modes 0, 2 and 3 end up opaque.
      if (d.mTargetMode != 1) ForceOpaqueAlpha(texture);
      break;
    }
    case 4:
      CopyBackBufferAlpha(texture);
      break;
    default:
      break;
  }
  d.mTargetTexture.reset();
}

// Tries GDI first, which converts between pixel formats by itself, and falls back to locked memory
// if either device context cannot be had.
void TDXDisplayHandler::CopyBackBufferToTexture(const TTextureRef& texture, const TRect& area) {
  TDXDisplayData& d = *mData;
  IDirectDrawSurface7* source = d.mRenderTarget;
  TDisplayTextureLink& textures = GetDisplayTextureLink();
  IDirectDrawSurface7* target = textures.GetSurface(texture.get());
  if (!source) return;
  HDC sourceDc = nullptr, targetDc = nullptr;
  bool gotSource = source->GetDC(&sourceDc) == DD_OK;
  bool gotTarget = target && target->GetDC(&targetDc) == DD_OK;
  if (gotSource && gotTarget)
    StretchBlt(targetDc, area.left, area.top, area.GetWidth(), area.GetHeight(), sourceDc, area.left, area.top,
               area.GetWidth(), area.GetHeight(), SRCCOPY);
  // Both contexts go back before the fallback locks the surfaces, since DirectDraw keeps a surface
  // locked while its DC is held.
  if (gotTarget) target->ReleaseDC(targetDc);
  if (gotSource) source->ReleaseDC(sourceDc);
  if (gotSource && gotTarget) return;

  DDSURFACEDESC2 desc{};
  desc.dwSize = sizeof desc;
  if (source->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr) != DD_OK) return;
  u32* pixels = nullptr;
  i32 pitch = 0;
  if (textures.Lock(texture.get(), &pixels, &pitch)) {
    const DDPIXELFORMAT& f = desc.ddpfPixelFormat;
    const DWORD bits = f.dwRGBBitCount;
    const i32 w = std::min(area.GetWidth(), textures.GetWidth(texture.get()));
    const i32 h = std::min(area.GetHeight(), textures.GetHeight(texture.get()));
    const i32 rs = MaskShift(f.dwRBitMask), gs = MaskShift(f.dwGBitMask), bs = MaskShift(f.dwBBitMask);
    if (bits == 15 || bits == 16 || bits == 24 || bits == 32) {
      for (i32 y = 0; y < h; ++y) {
        const u8* row = static_cast<const u8*>(desc.lpSurface) + size_t(y) * desc.lPitch;
        for (i32 x = 0; x < w; ++x) {
          u32 p = ReadPixel(row + size_t(x) * BytesPerPixel(bits), bits);
          u32 b = ShiftChannel(p & f.dwBBitMask, bs) & 0xFF;
          u32 g = ShiftChannel(p & f.dwGBitMask, gs) & 0xFF;
          u32 r = ShiftChannel(p & f.dwRBitMask, rs) & 0xFF;
          // The texture pitch counts 32-bit pixels, whereas lPitch above counts bytes. A 16-bit
          // source pixel 0xF800 is written as 0xFFF80000.
          pixels[size_t(y) * pitch + x] = 0xFF000000u | (r << 16) | (g << 8) | b;
        }
      }
    }
    textures.Unlock(texture.get());
  }
  source->Unlock(nullptr);
}

void TDXDisplayHandler::ForceOpaqueAlpha(const TTextureRef& texture) {
  TDisplayTextureLink& textures = GetDisplayTextureLink();
  if (!textures.HasAlpha(texture.get())) return;
  u32* pixels = nullptr;
  i32 pitch = 0;
  if (!textures.Lock(texture.get(), &pixels, &pitch)) return;
  const i32 w = textures.GetWidth(texture.get()), h = textures.GetHeight(texture.get());
  for (i32 y = 0; y < h; ++y)
    for (i32 x = 0; x < w; ++x) pixels[size_t(y) * pitch + x] |= 0xFF000000u;
  textures.Unlock(texture.get());
}

// Finishes target mode 4: the grey level on the back surface becomes the texture's alpha, while
// its colour stays.
void TDXDisplayHandler::CopyBackBufferAlpha(const TTextureRef& texture) {
  TDisplayTextureLink& textures = GetDisplayTextureLink();
  IDirectDrawSurface7* source = mData->mRenderTarget;
  if (!source || !textures.HasAlpha(texture.get())) return;
  DDSURFACEDESC2 desc{};
  desc.dwSize = sizeof desc;
  if (source->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr) != DD_OK) return;
  u32* pixels = nullptr;
  i32 pitch = 0;
  if (textures.Lock(texture.get(), &pixels, &pitch)) {
    const DDPIXELFORMAT& f = desc.ddpfPixelFormat;
    const DWORD bits = f.dwRGBBitCount;
    const i32 w = std::min(textures.GetWidth(texture.get()), i32(desc.dwWidth));
    const i32 h = std::min(textures.GetHeight(texture.get()), i32(desc.dwHeight));
    const i32 rs = MaskShift(f.dwRBitMask);
    if (bits == 15 || bits == 16 || bits == 24 || bits == 32) {
      for (i32 y = 0; y < h; ++y) {
        const u8* row = static_cast<const u8*>(desc.lpSurface) + size_t(y) * desc.lPitch;
        for (i32 x = 0; x < w; ++x) {
          const u8* p = row + size_t(x) * BytesPerPixel(bits);
          // One channel is enough because replicated alpha makes red, green and blue equal. At 32
          // bits the lowest byte is read directly; other depths go through the red mask.
          u32 alpha = bits == 32 ? p[0] : ShiftChannel(ReadPixel(p, bits) & f.dwRBitMask, rs) & 0xFF;
          u32& out = pixels[size_t(y) * pitch + x];
          // With alpha 0x80, a texel 0x00123456 becomes 0x80123456.
          out = (out & 0x00FFFFFFu) | (alpha << 24);
        }
      }
    }
    textures.Unlock(texture.get());
  }
  source->Unlock(nullptr);
}

bool TDXDisplayHandler::SetRenderTargetSurface(IDirectDrawSurface7* oldSurface, IDirectDrawSurface7* newSurface) {
  TDXDisplayData& d = *mData;
  if (oldSurface == newSurface) return true;
  if (!d.mDevice || !newSurface) return true;
  d.mDevice->SetRenderTarget(newSurface, 0);
  TRect savedWindow = d.mWindowRect;
  DDSURFACEDESC2 desc{};
  desc.dwSize = sizeof desc;
  newSurface->GetSurfaceDesc(&desc);
  f32 s = GetDisplayPlatform().GetViewportScale();
  // Divides by the scale because SetDeviceViewport multiplies by it on embedded platforms: 1200
  // surface pixels at 1.5 are stored as 800. Both rectangles must be set before that call, which
  // takes them as area and bounds.
  d.mWindowRect = d.mViewport = TRect(0, 0, static_cast<i32>(desc.dwWidth / s + 0.5f),
                                      static_cast<i32>(desc.dwHeight / s + 0.5f));
  HRESULT result = SetDeviceViewport(d.mViewport, d.mDevice, d.mWindowRect);
  if (result == DD_OK) return true;
  // The second attempt falls back to the previous window rectangle, used as viewport and bounds
  // alike.
  d.mWindowRect = savedWindow;
  CheckDeviceCall(result, __LINE__);
  LogPrintf("Bad viewport in switching render target!");
  d.mViewport = d.mWindowRect;
  result = SetDeviceViewport(d.mViewport, d.mDevice, d.mWindowRect);
  if (result == DD_OK) return true;
  d.mWindowRect = savedWindow;
  CheckDeviceCall(result, __LINE__);
  if (result != DDERR_CURRENTLYNOTAVAIL) return true;
  if (desc.ddpfPixelFormat.dwRGBBitCount == 16) {
    LogPrintf("Failed to SetRenderTarget with bit depth 16");
    // At 16 bits this failure is recorded in the context and the display is marked broken. Other
    // depths are merely logged, once per process, as the static flag shows.
    d.mContext->SetNoSixteenBitRenderTargets(true);
    MarkBroken();
  } else {
    static bool sLogged = false;
    if (!sLogged) {
      sLogged = true;
      LogPrintf("Failed to SetRenderTarget with alpha bit depth %d", static_cast<i32>(desc.ddpfPixelFormat.dwRGBBitCount));
    }
  }
  return true;
}
