// Rectangles: a quad inside a frame, a colour fill of a surface otherwise.
#include <algorithm>

#include "win/display/directx.h"
#include "win/display/displaylinks.h"
#include "win/display/dxdisplayhandler.h"

namespace {
// The colour as a pixel of the format: each channel scaled to its mask.
DWORD FillValue(const DDPIXELFORMAT& format, const TColor& colour) {
  // Scales the whole mask, then cuts off the bits that fall below it, which would otherwise add
  // into the next channel. Mask 0x00FF0000 with 0.5 gives 0x007F8000, cut to 0x007F0000. A zero
  // mask, as in a format without alpha, gives 0.
  auto part = [](DWORD mask, f32 channel) {
    return static_cast<DWORD>(static_cast<double>(mask) * static_cast<double>(channel)) & mask;
  };
  return part(format.dwRGBAlphaBitMask, colour.a) + part(format.dwBBitMask, colour.b) +
         part(format.dwGBitMask, colour.g) + part(format.dwRBitMask, colour.r);
}
}  // namespace

// Draws through the renderer in 2D, leaving 3D first if needed, and undoes just the mode changes
// it made itself.
void TDXDisplayHandler::DrawQuadRect(const TRect& rect, const TColor& colour) {
  TDisplayRendererLink& renderer = GetDisplayRendererLink();
  bool left3d = false, entered2d = false;
  if (renderer.IsIn3d()) {
    renderer.End3d();
    left3d = true;
  }
  if (!renderer.IsIn2d()) entered2d = renderer.Begin2d();
  bool rt4 = mData->mTargetTexture && mData->mTargetMode == 4;
  D3DLVERTEX quad[4];
  if (renderer.BuildRectQuad(rect, colour, rt4 ? colour.a : 1.0f, quad)) {
    TTextureRef saved = renderer.GetTexture();
    // With a texture still set, the quad would be drawn textured instead of in plain colour.
    renderer.SetTexture(TTextureRef());
    renderer.SetBlendMode(0);
    DrawVertices(D3DPT_TRIANGLEFAN, TDXVertexSetView{2, quad, 4});
    renderer.SetTexture(saved);
  }
  if (entered2d) renderer.End2d();
  if (left3d) renderer.Begin3d();
}

void TDXDisplayHandler::FillRect(const TRect& rect, const TColor& colour, const TTextureRef& target) {
  IDirectDrawSurface7* surface = nullptr;
  TRect bounds;
  if (target) {
    TDisplayTextureLink& textures = GetDisplayTextureLink();
    surface = textures.GetSurface(target.get());
    bounds = TRect(0, 0, textures.GetWidth(target.get()), textures.GetHeight(target.get()));
  } else {
    surface = mData->mContext->GetBackBuffer();
    // Screen fills are cut to the window and the renderer's clip rectangle, texture fills to the
    // texture's size.
    bounds.SetIntersection(mData->mWindowRect, GetDisplayRendererLink().GetClipRect());
  }
  if (!surface) return;
  TRect r;
  r.SetIntersection(rect, bounds);
  if (r.IsEmpty()) return;
  TDisplayPlatform& platform = GetDisplayPlatform();
  // Clipping was done in unscaled units, so scaling comes after it. At scale 1.5, edges 10 and 101
  // become 15 and 151; neighbours sharing an edge still meet, as equal values truncate alike.
  if (!target && platform.IsEmbedded()) {
    f32 s = platform.GetViewportScale();
    r = TRect(static_cast<i32>(r.left * s), static_cast<i32>(r.top * s), static_cast<i32>(r.right * s),
              static_cast<i32>(r.bottom * s));
  }
  DDPIXELFORMAT format{};
  format.dwSize = sizeof format;
  CheckDeviceCall(surface->GetPixelFormat(&format), __LINE__);
  DDBLTFX fx{};
  fx.dwSize = sizeof fx;
  fx.dwFillColor = FillValue(format, colour);
  RECT area{r.left, r.top, r.right, r.bottom};
  // The wait flag makes the blit wait for a busy blitter instead of failing with
  // DDERR_WASSTILLDRAWING.
  CheckDeviceCall(surface->Blt(&area, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT, &fx), __LINE__);
}
