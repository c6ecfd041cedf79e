/*
 * Shows one texture in a window whose size follows the texture, the scale and the quarter turn.
 * Init reads the style, loads the texture and passes it to SetTexture, which fits the window; the
 * setters store their value and mark the window manager dirty, and Draw builds its drawing
 * parameters from the stored fields.
 */
#include "core/window/image.h"

#include "core/graphics/drawspec.h"
#include "core/graphics/renderer/renderer.h"
#include "core/graphics/texture.h"
#include "core/window/modalwindow.h"
#include "core/window/windowmanager.h"
#include "core/window/windowstyle.h"

namespace {

void RequestRedraw() {
  if (TWindowManager* manager = TWindowManager::GetInstance()) manager->SetDirty();
}

// Rounds to the nearest pixel, halves upward: 33 texels at scale 0.5 give 16.5 and so 17.
i32 Scaled(i32 texels, f32 scale) { return static_cast<i32>(static_cast<f32>(texels) * scale + 0.5f); }

}  // namespace

TWindow* TImage::ClassId() { return new TImage(true); }

TImage::TImage(bool pass1) {
  if (pass1) AddFlags(kWindowPass1);
  SetFlags(GetFlags() | kWindowFillsScreen);
}

void TImage::SetTexture(const TTextureRef& texture, f32 scale) {
  mTexture = texture;
  mScale = scale;
  if (mTexture) FitToTexture();
  RequestRedraw();
}

void TImage::SetImage(const TStr& imageName, f32 scale) { SetTexture(TTexture::Get(imageName, 0), scale); }

void TImage::SetRotate(bool rotate) {
  if (rotate == mRotate) return;
  mRotate = rotate;
  if (mTexture) FitToTexture();
  RequestRedraw();
}

void TImage::SetFlip(u32 flip) {
  mFlip = flip;
  RequestRedraw();
}

void TImage::SetAlpha(f32 alpha) {
  mAlpha = alpha;
  // Judged by the texture held at this moment, so call this after SetTexture; without a texture
  // the flag is cleared.
  const bool opaque = alpha == 1.0f && mTexture && !mTexture->HasAlpha();
  SetFlags(opaque ? GetFlags() | kWindowFillsScreen : GetFlags() & ~kWindowFillsScreen);
  RequestRedraw();
}

void TImage::FitToTexture() {
  const i32 w = Scaled(mTexture->GetWidth(), mScale), h = Scaled(mTexture->GetHeight(), mScale);
  // A quarter turn swaps the sides: a 200 x 50 texture needs a 50 x 200 window.
  if (mRotate)
    SetSize(h, w);
  else
    SetSize(w, h);
}

void TImage::Init(TWindowStyle& style) {
  const TStr image = style.GetString("image", TStr());
  const TStr mask = style.GetString("mask", TStr());
  f32 scale = static_cast<f32>(style.GetNumber("scale", 1.0));
  const bool alpha = style.GetBool("alpha", false);
  const bool mipmap = style.GetBool("mipmap", false);
  mFlip = (style.GetBool("hflip", false) ? TDrawSpec::kMirror : 0u) |
          (style.GetBool("vflip", false) ? TDrawSpec::kUpsideDown : 0u);
  mRotate = style.GetBool("rotate", false);

  u32 flags = 0;
  if (alpha) {
    flags |= kGetTextureAlpha;
    SetFlags(GetFlags() & ~kWindowFillsScreen);
  }
  if (mipmap) flags |= kGetTextureMipmap;
  TTextureRef texture;
  // A mask without an image loads nothing; the texture stays null and SetTexture then leaves the
  // window's size alone.
  if (!mask.IsEmpty() && !image.IsEmpty())
    texture = TTexture::GetMasked(image, mask, flags);
  else if (!image.IsEmpty())
    texture = TTexture::Get(image, flags);

  if (texture && scale == 1.0f && style.GetBool("autoscale", false)) {
    // The screen window has the display mode's size.
    TWindowManager* manager = TWindowManager::GetInstance();
    TWindow* screen = manager ? manager->GetScreen() : nullptr;
    const f32 screenW = screen ? static_cast<f32>(screen->GetWidth()) : 0.0f;
    const f32 screenH = screen ? static_cast<f32>(screen->GetHeight()) : 0.0f;
    const f32 sx = texture->GetWidth() ? screenW / static_cast<f32>(texture->GetWidth()) : 1.0f;
    const f32 sy = texture->GetHeight() ? screenH / static_cast<f32>(texture->GetHeight()) : 1.0f;
    // The height ratio wins when it enlarges, otherwise the width ratio is used. A 640 x 480
    // texture on a 1280 x 720 screen has ratios 2.0 and 1.5, so it is shown at 1.5 as 960 x 720.
    scale = sy > 1.0f ? sy : sx;
  }
  SetTexture(texture, scale);
  TWindow::Init(style);
}

void TImage::Draw() {
  if (!mTexture) return;
  TBegin2dScope scope;
  TDrawSpec spec(TVec2(0, 0), mAlpha, mScale, mFlip | TDrawSpec::kAnchorOffset);
  if (mRotate) {
    spec.mOffset = TVec2(0, static_cast<f32>(mTexture->GetHeight()));
    // This is pi/2 radians, the turn for which FitToTexture swapped the sides; the offset above is
    // the texture's height before scaling.
    spec.mMatrix.Rotate(1.5707964f);
  }
  mTexture->Draw(spec);
}
