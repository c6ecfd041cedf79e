#include "core/graphics/sprite.h"

#include <algorithm>
#include <cmath>

#include "core/graphics/renderer/renderer.h"
#include "core/graphics/texture.h"
#include "win/shell/settings.h"

namespace {

u32 gLiveSprites = 0;
// The 4 x 4 target that pixel hit tests draw into, shared by all sprites.
TTextureRef gHitTarget;

void PublishCount() { SetSetting("current_sprite_count", TStr::Format("%d", int(gLiveSprites))); }

i32 TruncateToInt(f32 v) {
  if (!(v == v)) return 0;
  return i32(std::fmax(-2147483520.0f, std::fmin(v, 2147483520.0f)));
}

}  // namespace

TSprite::TSprite(i32 layer) : mLayer(layer), mSpec(TVec2(0, 0), 1.0f, 1.0f, 0) {
  ++gLiveSprites;
  PublishCount();
}

TSprite::~TSprite() {
  for (const TSpriteRef& child : mChildren) child->mParent = nullptr;
  mChildren.clear();
  if (--gLiveSprites == 0) gHitTarget.reset();
  PublishCount();
}

u32 TSprite::GetLiveCount() { return gLiveSprites; }

TSpriteRef TSprite::Create(i32 layer, TTextureRef texture) {
  TSpriteRef sprite = std::make_shared<TSprite>(layer);
  if (texture) sprite->SetTexture(texture);
  return sprite;
}

void TSprite::SetLayer(i32 layer) {
  if (layer == mLayer) return;
  mLayer = layer;
  if (mParent) mParent->SortChildren();
}

void TSprite::SortChildren() {
  std::stable_sort(mChildren.begin(), mChildren.end(),
                   [](const TSpriteRef& a, const TSpriteRef& b) { return a->mLayer < b->mLayer; });
}

void TSprite::AddChild(TSpriteRef child) {
  if (!child || child->mParent == this || child.get() == this) return;
  if (child->mParent) child->mParent->RemoveChild(child);
  mChildren.push_back(child);
  // The children are kept sorted: one that sorts last, as most do, needs no sort (a
  // tree of many children is built in time that grows with them, not their square).
  if (mChildren.size() > 1 && child->mLayer < mChildren[mChildren.size() - 2]->mLayer) SortChildren();
  child->mParent = this;
}

bool TSprite::RemoveChild(TSpriteRef child) {
  auto it = std::find(mChildren.begin(), mChildren.end(), child);
  if (!child || it == mChildren.end()) return false;
  child->mParent = nullptr;
  mChildren.erase(it);
  return true;
}

void TSprite::Draw(const TDrawSpec& parent, u32 depth) {
  if (!mVisible) return;
  const TDrawSpec spec = mSpec.Compose(parent);
  // Walked by index, with the child held for its draw, so a draw that changes the list
  // cannot leave the walk on a freed element.
  size_t i = 0;
  for (; depth && i < mChildren.size() && mChildren[i]->mLayer < 0; ++i)
    TSpriteRef(mChildren[i])->Draw(spec, depth - 1);
  if (mTexture) mTexture->Draw(spec);
  for (; depth && i < mChildren.size(); ++i) TSpriteRef(mChildren[i])->Draw(spec, depth - 1);
}

TRect TSprite::GetBounds(const TDrawSpec& parent, u32 depth) {
  const TDrawSpec spec = mSpec.Compose(parent);
  TRect bounds(kSpriteNoBounds, kSpriteNoBounds, -kSpriteNoBounds, -kSpriteNoBounds);
  TVec2 corners[4], uv[2];
  if (mTexture && mTexture->GetQuad(spec, corners, uv)) {
    TVec2 lo = TransformPoint(corners[0], spec.mMatrix), hi = lo;
    for (int i = 1; i < 4; ++i) {
      const TVec2 p = TransformPoint(corners[i], spec.mMatrix);
      lo = TVec2(std::min(lo.x, p.x), std::min(lo.y, p.y));
      hi = TVec2(std::max(hi.x, p.x), std::max(hi.y, p.y));
    }
    bounds = TRect(TruncateToInt(lo.x), TruncateToInt(lo.y), TruncateToInt(hi.x), TruncateToInt(hi.y));
  }
  if (depth)
    for (const TSpriteRef& child : mChildren) bounds.SetUnion(bounds, child->GetBounds(spec, depth - 1));
  return bounds;
}

bool TSprite::HitTest(const TPoint& point, const TDrawSpec& parent, i32 threshold, u32 depth) {
  if (!mVisible) return false;
  if (!mTexture && !IsEnabled("hittestchildren")) return false;
  const TRect b = GetBounds(parent, depth);
  if (!(b.left <= point.x && point.x < b.right && b.top <= point.y && point.y < b.bottom)) return false;
  if (threshold < 0) return true;

  if (!gHitTarget) gHitTarget = TTexture::CreateRenderTarget(4, 4, true);
  // Held here as well, should the drawing drop the last sprite and with it the shared one.
  const TTextureRef target = gHitTarget;
  if (!target) return false;
  TRenderer* renderer = TRenderer::GetInstance();
  if (!renderer->BeginRenderTarget(target, 4)) return false;
  renderer->DrawRect(TRect(1, 1, 2, 2), TColor(0, 0, 0, 0), TTextureRef());
  {
    TBegin2dScope scope;
    // The point lands on pixel (1, 1) of the target.
    TDrawSpec moved(parent);
    moved.mMatrix[2].x += 1.0f - f32(point.x);
    moved.mMatrix[2].y += 1.0f - f32(point.y);
    Draw(moved, depth);
  }
  renderer->EndRenderTarget();

  void* pixels = nullptr;
  i32 pitch = 0;
  if (!target->Lock(&pixels, &pitch)) return false;
  i32 t = threshold;
  if (renderer->GetRendererOption("16bitmode").ToInt() != 0 && t > 240) t &= ~15;  // 4-bit alpha steps
  const u32 alpha = static_cast<const u32*>(pixels)[size_t(pitch) + 1] >> 24;
  target->Unlock();
  return i32(alpha) >= t;
}
