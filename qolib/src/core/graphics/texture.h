// TTexture: the engine's image asset. A picture loaded from a PNG, JPEG or JPEG-2000 file
// (optionally with a second file that supplies its alpha), a blank texture made in code,
// or a render target. Textures are shared through TTextureRef and cached by key in the
// asset manager; the device side lives in a TTextureData made by the platform.
#pragma once

#include "core/base/trect.h"
#include "core/base/tstr.h"
#include "core/base/tvec.h"
#include "core/files/asset.h"
#include "win/display/texturedata.h"
#include "win/display/textureref.h"

class TDrawSpec;
struct TTextureFailure;

// TTexture::Get flags.
enum : u32 {
  kGetTextureMipmap = 1,
  kGetTextureAlpha = 2,
  kGetTextureNoAlpha = 4,
};

class TTexture : public TAsset {
  QO_ASSET_CLASS(TTexture, TAsset)

 public:
  TTexture();
  ~TTexture() override;
  TTexture(const TTexture&) = delete;
  TTexture& operator=(const TTexture&) = delete;

  void Release() override;
  void Restore() override;
  // " Size: WxH, Usage: Nkb" and "[slow]" or "[simple]".
  TStr DumpDetails() const override;

  virtual void Draw(const TDrawSpec& spec);
  // A spec at (x, y) with alpha, scale and flags, turned by angle (radians).
  virtual void DrawAt(f32 x, f32 y, f32 alpha, f32 scale, f32 angle, u32 flags);
  // Copies the source part (clamped to the image; null: all of it) to (x, y) of the
  // destination, or of the display's back buffer when the destination is empty.
  virtual void CopyTo(i32 x, i32 y, const TRect* source, TTextureRef destination);
  virtual i32 GetWidth() const;
  virtual i32 GetHeight() const;

  // The four corners (before the draw spec's matrix) and the texture coordinates of the quad
  // that Draw makes for spec; false when nothing would be drawn.
  virtual bool GetQuad(const TDrawSpec& spec, TVec2 corners[4], TVec2 uv[2]) const;
  // A texture that no shared reference owns is drawn through a non-owning reference,
  // which the renderer keeps until the next SetTexture or End2d.

  // flags: kGetTextureMipmap, kGetTextureAlpha, kGetTextureNoAlpha (else alpha is read
  // from the file). Empty when the file cannot be loaded.
  static TTextureRef Get(TStr name, u32 flags);
  // Alpha from the mask file's red channel.
  static TTextureRef GetMasked(TStr name, TStr mask, u32 flags);
  // A plain surface that is copied, never drawn.
  static TTextureRef GetSimple(TStr name);
  static TTextureRef Create(i32 width, i32 height, bool slow, bool alpha);
  static TTextureRef CreateRenderTarget(i32 width, i32 height, bool alpha);
  // The cache key of a named texture: "gfx\ball.png" with alpha and mipmaps is
  // "gfx/ball.png:a:m:tex".
  static TStr MakeKey(const TStr& name, bool alpha, bool mipmap, bool simple);

  bool IsSimple() const { return mData && (mData->mFlags & kTexSimple); }
  bool IsSlow() const { return mData && (mData->mFlags & kTexSlow); }
  bool HasAlpha() const { return mData && (mData->mFlags & kTexAlpha); }
  bool IsRenderTarget() const { return mData && (mData->mFlags & kTexRenderTarget); }
  void GetSurfaceSize(i32* width, i32* height) const;
  // 32-bit 0xAARRGGBB pixels; the pitch counts pixels, not bytes.
  bool Lock(void** pixels, i32* pitch);
  void Unlock();
  void Clear();
  // file "." mask file.
  TStr GetSourceName() const;
  // PNG or JPEG by the name; quality 0 to 1.
  bool Save(TStr name, f32 quality);

  TTextureData* GetData() const { return mData; }
  // A slow texture loaded while TSlowTexturesAside lives has no pixels until its decode
  // on the worker is handed over (FinishTextureDecodes); then it is there, or failed.
  bool IsDecoding() const;
  const TTextureFailure* GetDecodeFailure() const;

 private:
  // A new texture with these data flags, registered under key.
  static TTextureRef Make(const TStr& key, u8 flags);
  static TTextureRef MakeInCode(i32 width, i32 height, u8 flags);
  // Loads the named file (and mask) into the data, noting where its bytes come from.
  bool LoadFiles(const TStr& name, const TStr& mask);

  TTextureData* mData;
};

// The texture behind an asset, or empty when it is null or not a texture (an animated
// texture is one).
TTextureRef TextureFromAsset(TAsset* asset);
TTextureRef TextureFromAsset(const std::shared_ptr<TAsset>& asset);

// How a texture gets its device data; null restores the platform's (TDxTextureData).
typedef TTextureData* (*TTextureDataFactory)();
void SetTextureDataFactory(TTextureDataFactory factory);

// Installs what other layers need of the graphics module: the file loader of the texture
// data, the display's view of textures, the asset registry's texture and animation
// getters, and the renderer under mesh models. Idempotent; the engine wiring calls it.
void InstallTextureServices();
