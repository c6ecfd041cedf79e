/*
 * Hands out shared textures by name and makes blank ones in code; each TTexture owns one data
 * object that does the pixel work. A named request builds a key from the names and options, looks
 * in the asset cache and, only on a miss, makes, registers and then loads a new texture. One made
 * in code is registered under a key derived from its own pointer, which the destructor removes
 * again. Most other methods forward to the data object and tolerate its absence. A successful Lock
 * must be paired with Unlock.
 */
#include "core/graphics/texture.h"

#include "core/base/log.h"
#include "core/graphics/animatedtexture.h"
#include "core/graphics/assetmap.h"
#include "core/graphics/codecs/textureimage.h"
#include "core/graphics/renderermeshseam.h"
#include "core/graphics/texturedataloader.h"
#include "core/graphics/texturedecoder.h"
#include "core/graphics/texturelink.h"
#include "win/display/displaylinks.h"
#include "win/display/dxtexturedata.h"

namespace {

TTextureData* MakeDxTextureData() { return new TDxTextureData; }

TTextureDataFactory gFactory = nullptr;

// Flags of 0 ask for automatic alpha and no mipmaps.
std::shared_ptr<TAsset> GetTextureAsset(const TStr& file) { return TTexture::Get(file, 0); }

// The live texture cached under key, or empty.
TTextureRef FindCached(const TStr& key) {
  TAssetManager* cache = GetAssetManager();
  return cache ? AssetCast<TTexture>(cache->Find(key)) : TTextureRef();
}

void Register(const TStr& key, const TTextureRef& texture) {
  if (TAssetManager* cache = GetAssetManager()) cache->Add(key, texture);
}

}  // namespace

// Affects only textures constructed from now on, since the constructor picks the data class once;
// null brings back TDxTextureData.
void SetTextureDataFactory(TTextureDataFactory factory) { gFactory = factory; }

void InstallTextureServices() {
  TTextureData::SetLoader(&LoadTextureData);
  InstallTextureLink();
  SetAssetGetter(kAssetTexture, TTexture::ClassId(), &GetTextureAsset);
  // Installed here because any program that draws links this file.
  InstallAnimatedTextureServices();
  InstallRendererMeshSeam();
}

TTexture::TTexture() : mData(gFactory ? gFactory() : MakeDxTextureData()) {}

TTexture::~TTexture() {
  // A texture made in code has a key of its own; named ones leave an expired entry.
  if (mData && mData->mFile.IsEmpty())
    if (TAssetManager* cache = GetAssetManager()) cache->Remove(MakeCodeTextureKey(this));
  // Both calls are given the data pointer, so they must come before the delete.
  ReleaseTextureCharge(mData);
  ForgetTextureDecode(mData);
  delete mData;
}

void TTexture::Release() {
  if (mData) mData->ReleaseSurface();
}

void TTexture::Restore() {
  if (mData) mData->Restore();
}

TStr TTexture::DumpDetails() const {
  if (!mData) return TStr();
  // Counts four bytes for each surface pixel, multiplied in 64 bits so that large sizes do not
  // overflow: 512 x 256 gives 524288 bytes, shown as 512kb.
  const u64 bytes = u64(mData->mSurfaceWidth) * mData->mSurfaceHeight * 4;
  return TStr::Format(" Size: %dx%d, Usage: %dkb %s", int(mData->mWidth), int(mData->mHeight), int(bytes / 1024),
                      IsSlow() ? "[slow]" : IsSimple() ? "[simple]" : "");
}

bool TTexture::IsDecoding() const { return IsTextureDecoding(mData); }
const TTextureFailure* TTexture::GetDecodeFailure() const { return GetTextureDecodeFailure(mData); }

i32 TTexture::GetWidth() const { return mData ? i32(mData->mWidth) : 0; }
i32 TTexture::GetHeight() const { return mData ? i32(mData->mHeight) : 0; }

void TTexture::GetSurfaceSize(i32* width, i32* height) const {
  // The padding counts on both sides, and the sum is then rounded up to an even number: a width of
  // 101 with a pad of 1 gives 103, reported as 104.
  const i32 w = mData ? i32(mData->mWidth) + 2 * mData->mPadX : 0;
  const i32 h = mData ? i32(mData->mHeight) + 2 * mData->mPadY : 0;
  if (width) *width = (w + 1) & ~1;
  if (height) *height = (h + 1) & ~1;
}

TStr TTexture::MakeKey(const TStr& name, bool alpha, bool mipmap, bool simple) {
  return MakeTextureKey(name, alpha, mipmap, simple);
}

// The texture enters the cache before its files are read; the callers load it next and return an
// empty reference if that fails.
TTextureRef TTexture::Make(const TStr& key, u8 flags) {
  TTextureRef texture = std::make_shared<TTexture>();
  texture->mData->mFlags = flags;
  Register(key, texture);
  return texture;
}

bool TTexture::LoadFiles(const TStr& name, const TStr& mask) {
  // What it reads is noted, so that a mount made again can tell whether it changed.
  const TAssetLoading loading(&GetOrigin());
  return mData->Load(name, mask);
}

TTextureRef TTexture::Get(TStr name, u32 flags) {
  const TStr key = MakeKey(name, (flags & kGetTextureAlpha) != 0, (flags & kGetTextureMipmap) != 0, false);
  if (TTextureRef cached = FindCached(key)) return cached;
  // An explicit request for alpha wins over one for none; with neither flag, alpha is left
  // automatic.
  u8 dataFlags = (flags & kGetTextureAlpha) ? kTexAlpha : (flags & kGetTextureNoAlpha) ? 0 : kTexAutoAlpha;
  if (flags & kGetTextureMipmap) dataFlags |= kTexMipmap;
  TTextureRef texture = Make(key, dataFlags);
  if (!texture->LoadFiles(name, TStr())) return TTextureRef();
  return texture;
}

TTextureRef TTexture::GetMasked(TStr name, TStr mask, u32 flags) {
  const TStr key = MakeMaskedTextureKey(name, mask, (flags & kGetTextureMipmap) != 0);
  if (TTextureRef cached = FindCached(key)) return cached;
  TTextureRef texture = Make(key, u8(kTexAlpha | ((flags & kGetTextureMipmap) ? kTexMipmap : 0)));
  if (!texture->LoadFiles(name, mask)) return TTextureRef();
  return texture;
}

TTextureRef TTexture::GetSimple(TStr name) {
  const TStr key = MakeKey(name, false, false, true);
  if (TTextureRef cached = FindCached(key)) return cached;
  TTextureRef texture = Make(key, u8(kTexSimple | kTexAutoAlpha));
  if (!texture->LoadFiles(name, TStr())) return TTextureRef();
  return texture;
}

TTextureRef TTexture::MakeInCode(i32 width, i32 height, u8 flags) {
  TTextureRef texture = std::make_shared<TTexture>();
  texture->mData->mFlags = flags;
  Register(MakeCodeTextureKey(texture.get()), texture);
  if (!texture->mData->CreateSurface(width, height, true)) return TTextureRef();
  return texture;
}

TTextureRef TTexture::Create(i32 width, i32 height, bool slow, bool alpha) {
  return MakeInCode(width, height, u8(kTexSimple | (slow ? kTexSlow : 0) | (alpha ? kTexAlpha : 0)));
}

TTextureRef TTexture::CreateRenderTarget(i32 width, i32 height, bool alpha) {
  return MakeInCode(width, height, u8(kTexRenderTarget | (alpha ? kTexAlpha : 0)));
}

bool TTexture::Lock(void** pixels, i32* pitch) { return mData && mData->Lock(pixels, pitch); }

void TTexture::Unlock() {
  if (mData) mData->Unlock();
}

void TTexture::Clear() {
  if (mData) mData->Clear();
}

// The dot is added even without a mask, so a file name of rock alone gives "rock." with the dot at
// its end.
TStr TTexture::GetSourceName() const { return mData ? mData->mFile + "." + mData->mMaskFile : TStr("."); }

bool TTexture::Save(TStr name, f32 quality) {
  if (!IsTextureSaveName(name)) {
    LogPrintf("TTexture::Save only supports .jpg and .png files");
    return false;
  }
  void* pixels = nullptr;
  i32 pitch = 0;
  // Lock reports the pitch in pixels while the writer is given bytes, hence the times four below:
  // 256 becomes 1024.
  if (!Lock(&pixels, &pitch)) return false;
  // The whole image, also for a texture whose GetWidth reports one frame of it.
  const bool saved = WriteTextureImage(name, quality, i32(mData->mWidth), i32(mData->mHeight), pitch * 4,
                                       static_cast<const u8*>(pixels));
  // Runs whether or not the write succeeded, so a failed save does not leave the texture locked.
  Unlock();
  return saved;
}

void TTexture::CopyTo(i32 x, i32 y, const TRect* source, TTextureRef destination) {
  if (!mData || GetDisplayRendererLink().IsDrawing()) return;
  TRect clamped;
  if (source) {
    // Trims a copy, so the caller's rectangle stays as it was: (-10, 0, 50, 40) on a 32 x 32 image
    // becomes (0, 0, 32, 32).
    clamped = *source;
    if (clamped.left < 0) clamped.left = 0;
    if (clamped.top < 0) clamped.top = 0;
    if (clamped.right > i32(mData->mWidth)) clamped.right = i32(mData->mWidth);
    if (clamped.bottom > i32(mData->mHeight)) clamped.bottom = i32(mData->mHeight);
    // Nothing of the image is left to copy: an empty or inverted rectangle.
    if (clamped.IsEmpty()) return;
  }
  mData->CopyTo(x, y, source ? &clamped : nullptr, destination ? destination->mData : nullptr);
}

TTextureRef TextureFromAsset(TAsset* asset) {
  if (!asset || !asset->IsA(TTexture::ClassId())) return TTextureRef();
  // Joins the ownership that already exists instead of starting a second count; an asset that no
  // shared pointer holds gives an empty reference. The class was checked above, so a static cast
  // is enough.
  return std::static_pointer_cast<TTexture>(asset->weak_from_this().lock());
}

TTextureRef TextureFromAsset(const std::shared_ptr<TAsset>& asset) { return TextureFromAsset(asset.get()); }
