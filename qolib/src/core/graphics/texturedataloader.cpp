#include "core/graphics/texturedataloader.h"

#include <unordered_map>
#include <utility>

#include "core/graphics/codecs/textureimage.h"
#include "core/graphics/texturedecoder.h"
#include "core/script/scriptbudget.h"
#include "win/display/dxdisplayhandler.h"
#include "win/display/texturedata.h"
#include "win/shell/settings.h"

namespace {

// The flags the file side reads and may change; the others belong to the device side.
constexpr u8 kImageFlags = kTexAlpha | kTexAutoAlpha | kTexMipmap | kTexSimple | kTexSlow | kTexRenderTarget;

u8 ToImageFlags(u8 data) { return data & kImageFlags; }

u8 ToDataFlags(u8 image, u8 data) { return u8((data & ~kImageFlags) | (image & kImageFlags)); }

// The bytes each texture's pixels count under the ceiling of the scripts that loaded it.
std::unordered_map<const TTextureData*, size_t> gCharged;

}  // namespace

void ReleaseTextureCharge(const TTextureData* data) {
  const auto it = gCharged.find(data);
  if (it == gCharged.end()) return;
  TScriptBudget::ReleaseAsset(it->second);
  gCharged.erase(it);
}

bool LoadTextureData(TTextureData* data, const TStr& file, const TStr& mask) {
  TTextureLoadEnv env;
  // Asked of the handler directly, so loading never creates the renderer.
  if (TDXDisplayHandler* handler = TDXDisplayHandler::GetInstance())
    env.needsSquareTextures = handler->NeedsSquareTextures();
  env.autoMergeMask = IsEnabled("automergemask");
  // A restore of a texture already counted counts nothing more.
  env.chargeScripts = gCharged.count(data) == 0;
  u8 flags = ToImageFlags(data->mFlags);
  TTextureImage image;
  TTextureDecodePlan aside;
  const bool loaded =
      LoadTextureImage(file.CStr(), mask.CStr(), env, &flags, &image, SlowTexturesGoAside() ? &aside : nullptr);
  data->mFlags = ToDataFlags(flags, data->mFlags);
  if (!loaded) return false;
  if (aside.kind) {
    DecodeTextureAside(data, std::move(aside), flags, &image);
    return true;
  }
  FillTextureData(data, flags, &image);
  return true;
}

void FillTextureData(TTextureData* data, u8 flags, TTextureImage* image) {
  data->mFlags = ToDataFlags(flags, data->mFlags);
  const i32 w = i32(image->mSurfaceWidth), h = i32(image->mSurfaceHeight);
  // The texture keeps what its pixels counted under the scripts' ceiling while loading.
  if (image->mCharged) gCharged[data] = std::exchange(image->mCharged, 0);
  data->mFile = image->mFile;
  data->mMaskFile = image->mMaskFile;
  const bool created = data->CreateSurface(w, h, false);
  data->mWidth = image->mWidth;
  data->mHeight = image->mHeight;
  data->mPadX = (w - i32(image->mWidth)) / 2;
  data->mPadY = (h - i32(image->mHeight)) / 2;
  // Without a surface the names and sizes stay, so a restore can build it later.
  if (created) data->SetPixels(i32(image->mSide), i32(image->mRows), reinterpret_cast<const u32*>(image->mPixels));
}
