/*
 * Keeps frame state in front of the display handler: what is open, which texture is set and which
 * clip rectangles are stacked. Callers open a frame or a render target, then a 2-D or a 3-D block,
 * draw, and close them in reverse; Begin2d, Begin3d and the vertex draws refuse when that order is
 * broken. The handler reaches back through a link object that forwards to the single TRenderer, so
 * the link is registered only while that renderer exists.
 */
#include "core/graphics/renderer/renderer.h"

#include <cstring>

#include "core/base/log.h"
#include "core/graphics/renderer/quadbuilder.h"
#include "core/text/textlayout.h"
#include "win/display/displaylinks.h"

namespace {

TRenderer* gRenderer = nullptr;

// The handler reaches the renderer's state through this link.
class TRendererLink : public TDisplayRendererLink {
 public:
  bool IsDrawing() override { return R()->IsDrawing(); }
  bool IsIn2d() override { return R()->IsIn2d(); }
  bool IsIn3d() override { return R()->IsIn3d(); }
  bool Begin2d() override { return R()->Begin2d(); }
  void End2d() override { R()->End2d(); }
  void End3d() override { R()->End3d(); }
  void SetTexture(const TTextureRef& texture) override { R()->SetTexture(texture); }
  TTextureRef GetTexture() override { return R()->GetTexture(); }
  void SetBlendMode(i32 mode) override { R()->SetBlendMode(mode); }
  TRect GetClipRect() override { return R()->GetClipRect(); }
  void PushClipRect(const TRect& rect) override { R()->PushClipRect(rect); }
  void PopClipRect() override { R()->PopClipRect(); }
  void DrawRect(const TRect& rect, const TColor& colour, const TTextureRef& target) override {
    R()->DrawRect(rect, colour, target);
  }
  bool BeginRenderTarget(const TTextureRef& target, i32 mode) override { return R()->BeginRenderTarget(target, mode); }
  bool Begin3d() override { return R()->Begin3d(); }
  bool BuildRectQuad(const TRect& rect, const TColor& colour, f32 alpha, D3DLVERTEX out[4]) override {
    TVec2 corners[4] = {TVec2(f32(rect.left), f32(rect.top)), TVec2(f32(rect.right), f32(rect.top)),
                        TVec2(f32(rect.right), f32(rect.bottom)), TVec2(f32(rect.left), f32(rect.bottom))};
    const TVec2 uv[2] = {TVec2(0, 0), TVec2(1, 1)};
    static_assert(sizeof(TVertex) == sizeof(D3DLVERTEX), "a TVertex is the device's lit vertex");
    TVertex quad[4];
    BuildQuadVertices(TVec2(0, 0), quad, corners, uv, TMat3(), alpha, colour);
    // The copy needs both vertex types to share one layout; the assertion above compares only
    // their sizes, so TVertex's fields must keep the device's order.
    std::memcpy(out, quad, sizeof quad);
    return true;
  }
  void EndRenderTarget() override { R()->EndRenderTarget(); }
  TTextureRef TakeScreenTexture() override { return R()->TakeScreenTexture(); }
  void GiveBackScreenTexture(const TTextureRef& texture) override { R()->GiveBackScreenTexture(texture); }

 private:
  static TRenderer* R() { return gRenderer; }
};

TRendererLink gLink;

}  // namespace

TRendererData::~TRendererData() {
  if (mStatsLayout) TTextLayout::Delete(mStatsLayout);
}

TRenderer::TRenderer() : mData(new TRendererData), mHandler(CreateDisplayHandler()) {}

TRenderer::~TRenderer() { delete mData; }

TRenderer* TRenderer::GetInstance() {
  if (!gRenderer) {
    // Set before the link is registered, because the link's methods dereference gRenderer without
    // a check.
    gRenderer = new TRenderer;
    SetDisplayRendererLink(&gLink);
  }
  return gRenderer;
}

void TRenderer::Destroy() {
  if (!gRenderer) return;
  // Withdrawn first, so the handler is not left with a link to a renderer being destroyed.
  SetDisplayRendererLink(nullptr);
  delete gRenderer;
  gRenderer = nullptr;
}

bool TRenderer::BeginDraw(bool flag) {
  mData->mInDraw = mHandler->BeginDraw(flag);
  return mData->mInDraw;
}

void TRenderer::EndDraw(bool present) {
  RecordFrameTime();
  // Drawn while mInDraw is still set and before the handler ends the frame, as a 2-D block cannot
  // be opened outside one.
  if (mData->mStatsVisible) DrawStats();
  mData->mInDraw = 0;
  mHandler->EndDraw(present);
}

bool TRenderer::BeginRenderTarget(const TTextureRef& target, i32 mode) {
  if (!target || GetDisplayTextureLink().IsSimple(target.get())) return false;
  // Targets do not nest and cannot open inside a frame. Both flags are therefore clear past this
  // point, so a failed begin leaves them clear.
  if (mData->mInDraw || mData->mInRenderTarget) return false;
  bool begun = mHandler->BeginRenderTarget(target, mode);
  mData->mInRenderTarget = mData->mInDraw = begun;
  return begun;
}

void TRenderer::EndRenderTarget() {
  mHandler->EndRenderTarget();
  mData->mInRenderTarget = mData->mInDraw = 0;
}

bool TRenderer::Begin2d() {
  if (mData->mIn2d) {
    LogPrintf("Begin2d called when already in Begin2d state");
    return false;
  }
  if (mData->mIn3d) {
    LogPrintf("Begin2d called when already in Begin3d state");
    return false;
  }
  if (!IsDrawing()) {
    LogPrintf("ERROR: Calling Begin2d outside of a BeginDraw or BeginRenderTarget block!");
    return false;
  }
  mData->mIn2d = mHandler->Begin2d();
  return mData->mIn2d;
}

bool TRenderer::Begin3d() {
  if (mData->mIn2d) {
    LogPrintf("Begin3d called when already in Begin2d state");
    return false;
  }
  if (mData->mIn3d) {
    LogPrintf("Begin3d called when already in Begin3d state");
    return false;
  }
  if (!IsDrawing()) {
    LogPrintf("ERROR: Calling Begin3d outside of a BeginDraw or BeginRenderTarget block!");
    return false;
  }
  mData->mIn3d = mHandler->Begin3d();
  return mData->mIn3d;
}

void TRenderer::End2d() {
  if (!mData->mIn2d) {
    LogPrintf("End2d called when not in Begin2d state");
    return;
  }
  // Only a log line: the block is still closed, since a flag left set would make later Begin2d and
  // Begin3d calls fail.
  if (!IsDrawing()) LogPrintf("ERROR: Calling End2d after EndDraw or EndRenderTarget!");
  mHandler->End2d();
  mData->mIn2d = 0;
}

void TRenderer::End3d() {
  if (!mData->mIn3d) {
    LogPrintf("End3d called when not in Begin3d state");
    return;
  }
  if (!IsDrawing()) LogPrintf("Calling End3d after EndDraw or EndRenderTarget!");
  mHandler->End3d();
  mData->mIn3d = 0;
}

void TRenderer::DrawVertices(i32 primitiveType, const TVertexSet& set) {
  if (!mData->mIn2d && !mData->mIn3d) {
    LogPrintf("DrawVertices called when not in Begin2d or Begin3d state");
    return;
  }
  mHandler->DrawVertices(primitiveType, TDXVertexSetView{set.GetKind(), set.GetVertices(), set.GetCount()});
}

void TRenderer::DrawIndexedVertices(i32 primitiveType, const TVertexSet& set, const u16* indices, u32 indexCount) {
  if (!mData->mIn2d && !mData->mIn3d) {
    LogPrintf("DrawIndexedVertices called when not in Begin2d or Begin3d state");
    return;
  }
  mHandler->DrawIndexedVertices(primitiveType, TDXVertexSetView{set.GetKind(), set.GetVertices(), set.GetCount()},
                                indices, indexCount);
}

void TRenderer::DrawRect(const TRect& rect, const TColor& colour, const TTextureRef& texture) {
  TRect r = rect;
  if (!texture) {
    TRect viewport;
    GetViewport(viewport);
    if (IsDrawing()) {
      // Inside a frame the rectangle becomes a quad, which the device places through
      // the viewport: it stays in the viewport's own coordinates.
      r.SetIntersection(r, TRect(0, 0, viewport.GetWidth(), viewport.GetHeight()));
    } else {
      // Outside a frame the back buffer is filled directly, in screen coordinates.
      r += viewport.GetTopLeft();
      // Shifted before clipping: with a viewport from x = 100 to 700, a rectangle 550..650 becomes
      // 650..750 and is cut to 650..700. Clipped first, it would end at 750, past the viewport.
      r.SetIntersection(r, viewport);
    }
  }
  mHandler->DrawRect(r.left, r.top, r.right, r.bottom, colour, texture);
}

void TRenderer::SetTexture(const TTextureRef& texture) {
  // A simple texture counts as none, so mTexture and the handler agree on what is set.
  mData->mTexture = (texture && GetDisplayTextureLink().IsSimple(texture.get())) ? TTextureRef() : texture;
  mHandler->SetTexture(mData->mTexture);
}

TRect TRenderer::GetClipRect() const { return mData->mClipStack.empty() ? TRect() : mData->mClipStack.back(); }

void TRenderer::ApplyClipRect() { mHandler->SetClipRect(GetClipRect()); }

// The new rectangle replaces the one beneath instead of being intersected with it; a caller that
// wants to stay inside the outer clip must intersect first.
void TRenderer::PushClipRect(const TRect& rect) {
  mData->mClipStack.push_back(rect);
  ApplyClipRect();
}

// Changes the top entry without adding one, so it needs no matching pop; on an empty stack it lays
// the bottom entry.
void TRenderer::SetClipRect(const TRect& rect) {
  if (mData->mClipStack.empty())
    mData->mClipStack.push_back(rect);
  else
    mData->mClipStack.back() = rect;
  ApplyClipRect();
}

void TRenderer::PopClipRect() {
  // The bottom entry is not popped: after pushing A and B on an empty stack, one pop returns to A
  // and a second leaves A in force.
  if (mData->mClipStack.size() <= 1) return;
  mData->mClipStack.pop_back();
  ApplyClipRect();
}

bool TRenderer::ToggleStats() {
  // The result is the state before the switch, so false means the statistics are now shown.
  bool wasOn = mData->mStatsVisible != 0;
  mData->mStatsVisible = !wasOn;
  return wasOn;
}

void TRenderer::SetScreenTexture(const TTextureRef& texture) {
  if (!texture) {
    mData->mScreenTexture.reset();
    return;
  }
  TRect screen;
  if (!GetDisplayPlatform().GetScreenWindowRect(&screen)) return;
  TDisplayTextureLink& textures = GetDisplayTextureLink();
  // Only a texture of exactly the screen's size is kept; another size is ignored, and the one
  // already held stays.
  if (textures.GetWidth(texture.get()) != screen.GetWidth() || textures.GetHeight(texture.get()) != screen.GetHeight())
    return;
  mData->mScreenTexture = texture;
}

TTextureRef TRenderer::TakeScreenTexture() {
  TTextureRef texture = mData->mScreenTexture;
  // Dropping the member's reference hands the texture over to the caller; a second take gives null
  // until another is stored.
  mData->mScreenTexture.reset();
  return texture;
}
