// TAnimatedTexture: a texture whose image is a sheet of frames, described by an ".anm"
// file or its XML form (animation.h). It draws its current frame; the frame changes only
// through SetFrame.
#pragma once

#include "core/graphics/animation.h"
#include "core/graphics/texture.h"

class TAnimatedTexture;
typedef std::shared_ptr<TAnimatedTexture> TAnimatedTextureRef;

class TAnimatedTexture : public TTexture {
  QO_ASSET_CLASS(TAnimatedTexture, TTexture)

 public:
  TAnimatedTexture() {}
  explicit TAnimatedTexture(TStr file) : mAnimation(file) {}

  // The cached animation of (file, image, mask), else a new one loaded with its sheet;
  // empty when the animation or its image cannot be loaded.
  static TAnimatedTextureRef Get(TStr file, TStr image, TStr mask);
  // A new, empty animation already recorded in the asset cache under its key.
  static TAnimatedTextureRef Create(TStr file, TStr image, TStr mask);
  static TStr MakeKey(const TStr& file, const TStr& image, const TStr& mask) {
    return TAnimation::MakeKey(file, image, mask);
  }

  // Reads the animation file; non-empty overrides replace its image and mask.
  bool Load(TStr image, TStr mask) { return mAnimation.Load(image, mask); }
  // Gives the texture the platform task that plays it (see TAnimTaskSlot).
  void SetTask(TTask* task) { mAnimation.mTask.Set(task); }
  // Loads the sheet, beside the animation file first, always with alpha.
  bool LoadImage();

  void Draw(const TDrawSpec& spec) override;
  void DrawAt(f32 x, f32 y, f32 alpha, f32 scale, f32 angle, u32 flags) override;
  // The current frame's size; 0 when it is out of range.
  i32 GetWidth() const override { return mAnimation.GetWidth(); }
  i32 GetHeight() const override { return mAnimation.GetHeight(); }
  bool GetQuad(const TDrawSpec& spec, TVec2 corners[4], TVec2 uv[2]) const override;

  i32 GetFrameCount() const { return mAnimation.GetFrameCount(); }
  i32 GetFrame() const { return mAnimation.GetFrame(); }
  void SetFrame(i32 i) { mAnimation.SetFrame(i); }
  i32 FindFrame(const TStr& name) const { return mAnimation.FindFrame(name); }
  void GetFrameRect(TRect* out, i32 frame) const { mAnimation.GetFrameRect(out, frame); }
  void GetFrameOffset(TPoint* out, i32 frame) const { mAnimation.GetFrameOffset(out, frame); }
  void GetFrameBounds(TRect* out, i32 frame) const { mAnimation.GetFrameBounds(out, frame); }
  void GetBounds(TRect* out) const { mAnimation.GetBounds(out); }
  f32 GetFrameAlpha(i32 frame) const { return mAnimation.GetFrameAlpha(frame); }
  void GetRegistration(TPoint* out) const { mAnimation.GetRegistration(out); }
  bool GetFrameAnchor(i32 frame, const TStr& name, i32* x, i32* y) const {
    return mAnimation.GetFrameAnchor(frame, name, x, y);
  }
  bool GetAnchor(const TStr& name, i32* x, i32* y) const { return mAnimation.GetAnchor(name, x, y); }
  i32 GetAnchorCount() const { return mAnimation.GetAnchorCount(); }
  bool GetAnchorInfo(i32 index, i32* x, i32* y, TStr* name) const {
    return mAnimation.GetAnchorInfo(index, x, y, name);
  }
  TStr GetScript() const { return mAnimation.mScript; }
  TStr GetFolder() const { return mAnimation.mFolder; }
  const TAnimation& GetAnimation() const { return mAnimation; }

 private:
  // The caller's spec turned into the one that draws the current frame from the sheet;
  // false when nothing is to be drawn.
  bool PlaceFrame(const TDrawSpec& spec, TDrawSpec* out) const;

  TAnimation mAnimation;
};

// The animated texture behind an asset, or empty when it is null or not one.
TAnimatedTextureRef AssetToAnimatedTexture(TAsset* asset);

// Installs the asset registry's getter of animations. Idempotent; part of InstallTextureServices.
void InstallAnimatedTextureServices();
