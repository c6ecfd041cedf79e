/*
 * Lets the vector-shape drawer work through the renderer. The device holds no state and fetches
 * the renderer whenever it needs it; line lists, fills and mode changes go straight there. Render
 * targets are textures in a wrapper, so the drawer can either lock their pixels or have
 * BeginRenderTarget unwrap them and make them the renderer's target.
 */
#include "core/graphics/renderer/renderervecdevice.h"

#include "core/graphics/renderer/renderer.h"
#include "core/graphics/texture.h"
#include "win/display/displaylinks.h"

namespace {

// A render-target texture seen as a lockable vector-drawing target.
class TTextureVecTarget : public TVecTarget {
 public:
  explicit TTextureVecTarget(TTextureRef texture) : mTexture(std::move(texture)) {}
  // The pitch counts 32-bit pixels, not bytes, so the next row starts at pixels + pitch. On
  // failure the pixel pointer is not written.
  bool Lock(u32** pixels, i32* pitch) override {
    void* p = nullptr;
    if (!mTexture->Lock(&p, pitch)) return false;
    *pixels = static_cast<u32*>(p);
    return true;
  }
  void Unlock() override { mTexture->Unlock(); }
  i32 GetWidth() const override { return mTexture->GetWidth(); }
  i32 GetHeight() const override { return mTexture->GetHeight(); }
  const TTextureRef& GetTexture() const { return mTexture; }

 private:
  TTextureRef mTexture;
};

class TRendererVecDevice : public TVecDrawDevice {
 public:
  void SetNoTexture() override { R()->SetTexture(TTextureRef()); }
  void DrawLineList(const TVecVertex* vertices, u32 count) override {
    static_assert(sizeof(TVecVertex) == sizeof(TTransformedVertex), "the same 32-byte record");
    // The cast needs the same field order in both records, while the assertion compares only their
    // size, so change them together. The set borrows the vertices, which must stay valid during
    // the call.
    R()->DrawVertices(2, TVertexSet(reinterpret_cast<const TTransformedVertex*>(vertices), count));
  }
  void RequestRedraw() override { GetDisplayPlatform().SetWindowsDirty(); }
  TPoint GetViewportOrigin() override {
    TRect viewport;
    R()->GetViewport(viewport);
    return viewport.GetTopLeft();
  }
  bool GetClipRect(TRect* rect) override {
    TRenderer* renderer = R();
    if (!renderer) return false;
    renderer->GetViewport(*rect);
    f32 scale = 1.0f;
    if (GetViewportScale(&scale)) {  // the device's viewport is the scaled one
      // Adding 0.5 before the cast rounds non-negative edges to the nearest pixel: 333 at a scale
      // of 1.5 is 499.5 and becomes 500.
      auto scaled = [scale](i32 v) { return static_cast<i32>(static_cast<f32>(v) * scale + 0.5f); };
      *rect = TRect(scaled(rect->left), scaled(rect->top), scaled(rect->right), scaled(rect->bottom));
    }
    return true;
  }
  bool GetViewportScale(f32* scale) override {
    TDisplayPlatform& platform = GetDisplayPlatform();
    if (!platform.IsEmbedded()) return false;
    *scale = platform.GetViewportScale();
    return true;
  }
  TVecTargetRef CreateRenderTarget(i32 width, i32 height) override {
    return MakeTextureVecTarget(TTexture::CreateRenderTarget(width, height, true));
  }
  bool BeginRenderTarget(const TVecTargetRef& target) override {
    // The cast gives null for an empty target and for one of another class, and both are refused
    // before the renderer is called.
    auto* texture = dynamic_cast<TTextureVecTarget*>(target.get());
    return texture && R()->BeginRenderTarget(texture->GetTexture(), 0);
  }
  void EndRenderTarget() override { R()->EndRenderTarget(); }
  void FillRect(const TRect& rect, TColor32 colour) override {
    TColor c;
    c.SetBytes(colour.GetRed(), colour.GetGreen(), colour.GetBlue(), colour.GetAlpha());
    R()->DrawRect(rect, c, TTextureRef());
  }
  void Begin2d() override { R()->Begin2d(); }
  void End2d() override { R()->End2d(); }

 private:
  static TRenderer* R() { return TRenderer::GetInstance(); }
};

TRendererVecDevice gDevice;

}  // namespace

TVecDrawDevice* GetRendererVecDevice() { return &gDevice; }

TVecTargetRef MakeTextureVecTarget(const TTextureRef& texture) {
  return texture ? std::make_shared<TTextureVecTarget>(texture) : nullptr;
}
