// Drawing a texture: the quad of a draw spec, culling, and the renderer calls.
#include <algorithm>
#include <utility>

#include "core/graphics/drawspec.h"
#include "core/graphics/renderer/quadbuilder.h"
#include "core/graphics/renderer/renderer.h"
#include "core/graphics/texture.h"
#include "win/display/displaylinks.h"
#include "win/shell/settings.h"

namespace {

// Whether the transformed quad lies wholly outside the current clip rectangle (moved
// into viewport coordinates). Touching edges still draw.
bool IsCulled(TRenderer* renderer, const TVec2 corners[4]) {
  if (!IsEnabled("softwaretextureculling")) return false;
  TRect clip = renderer->GetClipRect();
  if (clip.right <= clip.left) return false;
  TRect viewport;
  renderer->GetViewport(viewport);
  clip -= viewport.GetTopLeft();
  f32 left = corners[0].x, right = corners[0].x, top = corners[0].y, bottom = corners[0].y;
  for (int i = 1; i < 4; ++i) {
    left = std::min(left, corners[i].x);
    right = std::max(right, corners[i].x);
    top = std::min(top, corners[i].y);
    bottom = std::max(bottom, corners[i].y);
  }
  return f32(clip.right) < left || f32(clip.left) > right || f32(clip.bottom) < top || f32(clip.top) > bottom;
}

}  // namespace

bool TTexture::GetQuad(const TDrawSpec& spec, TVec2 corners[4], TVec2 uv[2]) const {
  if (!mData) return false;
  TRect source = (spec.mFlags & TDrawSpec::kUseSource) ? spec.mSource
                                                       : TRect(0, 0, i32(mData->mWidth), i32(mData->mHeight));
  const f32 l = f32(source.left), t = f32(source.top), r = f32(source.right), b = f32(source.bottom);
  const f32 w = r - l, h = b - t;
  const TVec2 anchor = (spec.mFlags & TDrawSpec::kAnchorOffset) ? TVec2(-spec.mOffset.x, -spec.mOffset.y)
                                                                : TVec2((l - r) * 0.5f, (t - b) * 0.5f);
  corners[0] = anchor;
  corners[1] = TVec2(anchor.x + w, anchor.y);
  corners[2] = TVec2(anchor.x + w, anchor.y + h);
  corners[3] = TVec2(anchor.x, anchor.y + h);
  if (spec.mFlags & TDrawSpec::kUpsideDown) {
    std::swap(corners[0].y, corners[2].y);
    std::swap(corners[1].y, corners[3].y);
  }
  if (spec.mFlags & TDrawSpec::kMirror) {
    std::swap(corners[0].x, corners[1].x);
    std::swap(corners[2].x, corners[3].x);
  }
  const f32 sw = f32(mData->mSurfaceWidth), sh = f32(mData->mSurfaceHeight);
  uv[0] = TVec2(sw > 0 ? l / sw : 0.0f, sh > 0 ? t / sh : 0.0f);
  uv[1] = TVec2(sw > 0 ? r / sw : 0.0f, sh > 0 ? b / sh : 0.0f);
  return true;
}

void TTexture::Draw(const TDrawSpec& spec) {
  // The link answers without creating a renderer when there is none.
  if (!mData || !GetDisplayRendererLink().IsIn2d() || IsSimple()) return;
  TVec2 corners[4], uv[2];
  // The spec is already in sheet terms here, also for a texture that overrides GetQuad.
  if (!TTexture::GetQuad(spec, corners, uv)) return;
  TVertex quad[4];
  BuildQuadVertices(TVec2(0, 0), quad, corners, uv, spec.mMatrix, spec.mAlpha, spec.mColor);
  TRenderer* renderer = TRenderer::GetInstance();
  if (IsCulled(renderer, corners)) return;
  TTextureRef self = std::static_pointer_cast<TTexture>(weak_from_this().lock());
  // A texture that no shared reference owns is still drawn, through a non-owning one.
  renderer->SetTexture(self ? self : TTextureRef(TTextureRef(), this));
  if (spec.mBlendMode != -1) renderer->SetBlendMode(spec.mBlendMode);
  renderer->DrawVertices(6, TVertexSet(quad, 4));
}

void TTexture::DrawAt(f32 x, f32 y, f32 alpha, f32 scale, f32 angle, u32 flags) {
  if (!mData || !GetDisplayRendererLink().IsIn2d()) return;
  TDrawSpec spec(TVec2(x, y), alpha, scale, flags);
  spec.mMatrix.Rotate(angle);
  Draw(spec);
}
