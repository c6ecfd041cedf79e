/*
 * Joins the frame placement of an animation record to the texture that holds its sheet. Get looks
 * in the asset cache, else registers a new object, reads the animation and then loads its image.
 * That order matters, since LoadImage takes the image names from the record. Drawing and quad
 * queries go through PlaceFrame, which turns the caller's spec into one for the current frame
 * before the base texture sees it.
 */
#include "core/graphics/animatedtexture.h"

#include "core/graphics/assetmap.h"
#include "core/graphics/drawspec.h"

namespace {

// A file name such as a.anm gets the cache key a.anm::, and the empty image and mask override
// nothing in the animation file.
std::shared_ptr<TAsset> GetAnimationAsset(const TStr& file) { return TAnimatedTexture::Get(file, TStr(), TStr()); }

}  // namespace

void InstallAnimatedTextureServices() {
  SetAssetGetter(kAssetAnimatedTexture, TAnimatedTexture::ClassId(), &GetAnimationAsset);
}

TAnimatedTextureRef AssetToAnimatedTexture(TAsset* asset) {
  if (!asset || !asset->IsA(TAnimatedTexture::ClassId())) return TAnimatedTextureRef();
  // Taking the owner from the asset's weak pointer shares the existing count; an asset that no
  // shared pointer owns gives an empty result.
  return std::static_pointer_cast<TAnimatedTexture>(asset->weak_from_this().lock());
}

TAnimatedTextureRef TAnimatedTexture::Create(TStr file, TStr image, TStr mask) {
  TAnimatedTextureRef texture = std::make_shared<TAnimatedTexture>(file);
  if (TAssetManager* cache = GetAssetManager()) cache->Add(MakeKey(file, image, mask), texture);
  return texture;
}

TAnimatedTextureRef TAnimatedTexture::Get(TStr file, TStr image, TStr mask) {
  const TStr key = MakeKey(file, image, mask);
  if (TAssetManager* cache = GetAssetManager())
    if (TAnimatedTextureRef cached = AssetCast<TAnimatedTexture>(cache->Find(key))) return cached;
  TAnimatedTextureRef texture = Create(file, image, mask);
  // The animation and its picture are what the asset is made of.
  const TAssetLoading loading(&texture->GetOrigin());
  if (!texture->Load(image, mask) || !texture->LoadImage()) return TAnimatedTextureRef();
  return texture;
}

bool TAnimatedTexture::LoadImage() {
  TTextureData* data = GetData();
  if (!data) return false;
  data->mFlags = u8((data->mFlags | kTexAlpha) & ~kTexAutoAlpha);
  for (const auto& attempt : mAnimation.GetImageAttempts())
    if (data->Load(attempt.first, attempt.second)) return true;
  return false;
}

bool TAnimatedTexture::PlaceFrame(const TDrawSpec& spec, TDrawSpec* out) const {
  TFrameDraw frame;
  // These five fields cross over to the record and back; whatever else the spec holds reaches the
  // output through the whole copy below.
  frame.mMatrix = spec.mMatrix;
  frame.mOffset = spec.mOffset;
  frame.mAlpha = spec.mAlpha;
  frame.mSource = spec.mSource;
  frame.mFlags = spec.mFlags;
  if (!mAnimation.PlaceFrame(&frame)) return false;
  *out = spec;
  out->mMatrix = frame.mMatrix;
  out->mOffset = frame.mOffset;
  out->mAlpha = frame.mAlpha;
  out->mSource = frame.mSource;
  out->mFlags = frame.mFlags;
  return true;
}

void TAnimatedTexture::Draw(const TDrawSpec& spec) {
  TDrawSpec placed;
  // Nothing is drawn when the current frame is -1 or has no width, since placement then fails.
  if (PlaceFrame(spec, &placed)) TTexture::Draw(placed);
}

void TAnimatedTexture::DrawAt(f32 x, f32 y, f32 alpha, f32 scale, f32 angle, u32 flags) {
  TDrawSpec spec(TVec2(x, y), alpha, scale, flags);
  spec.mMatrix.Rotate(angle);
  Draw(spec);
}

bool TAnimatedTexture::GetQuad(const TDrawSpec& spec, TVec2 corners[4], TVec2 uv[2]) const {
  TDrawSpec placed;
  if (!PlaceFrame(spec, &placed) || !TTexture::GetQuad(placed, corners, uv)) return false;
  // The frame's own transform applies before the draw spec's matrix: fold it into the corners.
  const TAnimFrame* frame = mAnimation.GetFrameData(mAnimation.GetFrame());
  if (frame && frame->HasTransform()) {
    const f32* t = frame->mTransform;
    const TMat3 m(t[0], t[1], 0, t[2], t[3], 0, t[4], t[5], 1);
    for (int i = 0; i < 4; ++i) corners[i] = TransformPoint(corners[i], m);
  }
  return true;
}
