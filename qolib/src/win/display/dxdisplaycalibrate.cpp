// Texel-offset calibration: draw a small marked texture at ten offsets and keep the
// first offset at which point sampling puts both corner marks exactly on their pixels.
#include "win/display/displaylinks.h"
#include "win/display/dxdisplayhandler.h"

namespace {

constexpr i32 kSmall = 16;
constexpr i32 kTrials = 10;

bool IsBlack(u32 argb) { return (argb & 0x00FFFFFFu) == 0; }

// The cell of trial i: rows of cells 16 pixels apart, wrapping past x = 784.
void Cell(i32 i, i32* x, i32* y) {
  *x = 0;
  *y = 0;
  // With ten trials the cells stay in the first row, at x = 0 to 144.
  for (i32 k = 0; k < i; ++k) {
    *x += kSmall;
    if (*x > 784) {
      *x = 0;
      *y += kSmall;
    }
  }
}

}  // namespace

// Runs once; if a render target cannot be made or begun, the flag is cleared so that a later call
// tries again.
void TDXDisplayHandler::CalibrateTexelOffset() {
  TDXDisplayData& d = *mData;
  if (d.mCalibrated) return;
  d.mCalibrated = true;
  TDisplayTextureLink& textures = GetDisplayTextureLink();
  TDisplayRendererLink& renderer = GetDisplayRendererLink();
  TTextureRef small = textures.CreateRenderTarget(kSmall, kSmall);
  TTextureRef large = textures.CreateRenderTarget(1024, 512);
  if (!small || !large) {
    d.mCalibrated = false;
    return;
  }
  renderer.DrawRect(TRect(0, 0, kSmall, kSmall), TColor(1, 1, 1, 1), small);
  u32* pixels = nullptr;
  i32 pitch = 0;
  if (textures.Lock(small.get(), &pixels, &pitch)) {
    // Only the colour bits are cleared, so the two opposite corner texels turn black and keep
    // their alpha.
    pixels[0] &= 0xFF000000u;
    pixels[size_t(kSmall - 1) * pitch + kSmall - 1] &= 0xFF000000u;
    textures.Unlock(small.get());
  }
  // On a white ground, black can come only from a mark.
  renderer.DrawRect(TRect(0, 0, 512, 512), TColor(1, 1, 1, 1), large);
  if (!renderer.BeginRenderTarget(large, 0)) {
    d.mCalibrated = false;
    return;
  }
  renderer.Begin2d();
  // This must follow Begin2d, which sets the filter to 1.
  SetTextureFilter(0);
  for (i32 i = 0; i < kTrials; ++i) {
    // The trials run from -0.5 through 0 at i = 5 to 0.4 at i = 9. The dirty flag makes
    // SelectVertexFormat rebuild the projection with each offset.
    d.mTexelOffset = static_cast<f32>(i) * 0.1f - 0.5f;
    d.mProjectionDirty = true;
    i32 x, y;
    Cell(i, &x, &y);
    textures.DrawAt(small, x, y);
  }
  SetTextureFilter(1);
  renderer.End2d();
  renderer.EndRenderTarget();

  // This value stays if the lock fails or no trial matches.
  d.mTexelOffset = -0.5f;
  if (textures.Lock(large.get(), &pixels, &pitch)) {
    for (i32 i = 0; i < kTrials; ++i) {
      i32 x, y;
      Cell(i, &x, &y);
      if (IsBlack(pixels[size_t(y) * pitch + x]) &&
          IsBlack(pixels[size_t(y + kSmall - 1) * pitch + x + kSmall - 1])) {
        d.mTexelOffset = static_cast<f32>(i) * 0.1f - 0.5f;
        break;
      }
    }
    textures.Unlock(large.get());
  }
  d.mProjectionDirty = true;
  renderer.PushClipRect(d.mWindowRect);
  renderer.DrawRect(d.mWindowRect, TColor(0, 0, 0, 1), TTextureRef());
  renderer.PopClipRect();
}
