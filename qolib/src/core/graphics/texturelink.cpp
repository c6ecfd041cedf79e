/*
 * Forwards the display layer's texture queries, locks and draws to TTexture through one stateless
 * object, which InstallTextureLink registers. A null texture is answered with zero, false or null,
 * or ignored, so callers need no check of their own.
 */
#include "core/graphics/texturelink.h"

#include "core/graphics/drawspec.h"
#include "core/graphics/texture.h"
#include "win/display/displaylinks.h"
#include "win/display/dxtexturedata.h"

namespace {

class TTextureLink : public TDisplayTextureLink {
 public:
  i32 GetWidth(const TTexture* texture) override { return texture ? texture->GetWidth() : 0; }
  i32 GetHeight(const TTexture* texture) override { return texture ? texture->GetHeight() : 0; }
  bool HasAlpha(const TTexture* texture) override { return texture && texture->HasAlpha(); }
  bool IsSimple(const TTexture* texture) override { return texture && texture->IsSimple(); }
  // The cast yields null when the texture's data came from a factory that makes another type, so
  // callers must expect no surface.
  IDirectDrawSurface7* GetSurface(const TTexture* texture) override {
    auto* data = texture ? dynamic_cast<TDxTextureData*>(texture->GetData()) : nullptr;
    return data ? data->GetSurface() : nullptr;
  }
  bool Lock(TTexture* texture, u32** pixels, i32* pitch) override {
    void* p = nullptr;
    if (!texture || !texture->Lock(&p, pitch)) return false;
    *pixels = static_cast<u32*>(p);
    return true;
  }
  void Unlock(TTexture* texture) override {
    if (texture) texture->Unlock();
  }
  TTextureRef CreateRenderTarget(i32 width, i32 height) override {
    return TTexture::CreateRenderTarget(width, height, true);
  }
  void DrawAt(const TTextureRef& texture, i32 x, i32 y) override {
    if (!texture) return;
    TDrawSpec spec{TVec2(f32(x), f32(y))};
    // Replaces the flags outright: the quad then starts at minus the spec's offset instead of
    // being centred on (x, y).
    spec.mFlags = TDrawSpec::kAnchorOffset;
    texture->Draw(spec);
  }
};

constinit TTextureLink gLink;

}  // namespace

void InstallTextureLink() { SetDisplayTextureLink(&gLink); }
