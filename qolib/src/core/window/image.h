// TImage: a window that shows one texture at its size times a scale, optionally mirrored
// or turned by a quarter turn, with an opacity. Scripts make it as "Bitmap"; buttons and
// sliders use it for their state images and thumbs.
#pragma once

#include "core/window/scriptwidgets.h"
#include "core/window/window.h"
#include "win/display/textureref.h"

class TImage : public TWindow, public TScriptImage {
 public:
  // pass1: drawn in render pass 1 (every image of the window system is).
  explicit TImage(bool pass1);
  ~TImage() override = default;

  static TWindow* ClassId();
  QO_WINDOW_CLASS(TImage, TWindow)

  void Init(TWindowStyle& style) override;
  void Draw() override;

  void SetTexture(const TTextureRef& texture, f32 scale);
  const TTextureRef& GetTexture() const { return mTexture; }
  void SetImage(const TStr& imageName, f32 scale) override;
  bool HasTexture() const override { return static_cast<bool>(mTexture); }
  void SetRotate(bool rotate);
  bool GetRotate() const { return mRotate; }
  // Bit 1 mirrors left to right, bit 2 top to bottom.
  void SetFlip(u32 flip);
  u32 GetFlip() const { return mFlip; }
  // Fully opaque without an alpha channel marks the window opaque.
  void SetAlpha(f32 alpha);
  f32 GetAlpha() const { return mAlpha; }
  f32 GetScale() const { return mScale; }

 private:
  void FitToTexture();

  TTextureRef mTexture;
  f32 mScale = 1.0f;
  f32 mAlpha = 1.0f;
  u32 mFlip = 0;
  bool mRotate = false;
};
