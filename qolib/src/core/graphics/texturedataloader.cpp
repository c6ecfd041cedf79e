#include "core/graphics/texturedataloader.h"

#include <unordered_map>
#include <vector>
#include <utility>

#include "core/graphics/codecs/textureimage.h"
#include "core/graphics/texturedecoder.h"
#include "core/script/scriptbudget.h"
#include "platform/ddraw/pixelformat.h"
#include "win/display/dxdisplayhandler.h"
#include "win/display/dxtexturedata.h"
#include "win/display/texturedata.h"
#include "win/display/videomemorybudget.h"
#include "win/shell/settings.h"

namespace {

// The flags the file side reads and may change; the others belong to the device side.
constexpr u8 kImageFlags = kTexAlpha | kTexAutoAlpha | kTexMipmap | kTexSimple | kTexSlow | kTexRenderTarget;

u8 ToImageFlags(u8 data) { return data & kImageFlags; }

u8 ToDataFlags(u8 image, u8 data) { return u8((data & ~kImageFlags) | (image & kImageFlags)); }

// What each texture a limited script loaded counts: its pixels under the scripts'
// ceiling, its surface in the device's video memory.
struct TCharges {
  size_t scripts = 0;
  size_t video = 0;
};
std::unordered_map<const TTextureData*, TCharges> gCharged;

}  // namespace

void ReleaseTextureCharge(const TTextureData* data) {
  const auto it = gCharged.find(data);
  if (it == gCharged.end()) return;
  TScriptBudget::ReleaseAsset(it->second.scripts);
  TVideoMemoryBudget::Release(it->second.video);
  gCharged.erase(it);
}

bool LoadTextureData(TTextureData* data, const TStr& file, const TStr& mask) {
  TTextureLoadEnv env;
  // Asked of the handler directly, so loading never creates the renderer.
  if (TDXDisplayHandler* handler = TDXDisplayHandler::GetInstance())
    env.needsSquareTextures = handler->NeedsSquareTextures();
  env.autoMergeMask = IsEnabled("automergemask");
  // A restore of a texture already counted counts nothing more. A texture still decoded
  // aside holds no pixels of its own yet: its decode's charge goes with the new load.
  const auto known = gCharged.find(data);
  env.chargeScripts = known == gCharged.end() || known->second.scripts == 0;
  // A limited script's texture (an editor layer's) must leave the display room on the
  // device: running out of video memory would switch the display to its low-memory
  // configuration. A game's textures take what the device gives.
  const bool countVideo = (known == gCharged.end() || known->second.video == 0) && TScriptBudget::IsAnyActive();
  if (countVideo) env.videoRoom = TVideoMemoryBudget::GetRoom();
  u8 flags = ToImageFlags(data->mFlags);
  TTextureImage image;
  TTextureDecodePlan aside;
  const bool loaded =
      LoadTextureImage(file.CStr(), mask.CStr(), env, &flags, &image, SlowTexturesGoAside() ? &aside : nullptr);
  data->mFlags = ToDataFlags(flags, data->mFlags);
  if (!loaded) return false;
  // The video memory is counted from the header, also for a texture decoded aside.
  if (countVideo && image.mVideoBytes) {
    TVideoMemoryBudget::Charge(image.mVideoBytes);
    gCharged[data].video = image.mVideoBytes;
  }
  if (aside.kind) {
    // Its pixels are made ready for the surface beside this thread too; the hand-over
    // only gives them to the surface.
    TDxTextureData::PlainSurfaceFormat(false, &aside.opaqueFormat);
    TDxTextureData::PlainSurfaceFormat(true, &aside.alphaFormat);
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
  if (image->mCharged) gCharged[data].scripts = std::exchange(image->mCharged, 0);
  data->mFile = image->mFile;
  data->mMaskFile = image->mMaskFile;
  // A block already in the display's format becomes the surface's memory: the surface is
  // made around it, with no pixels of its own to clear and drop.
  const bool adopted = image->mFormat.dwSize && data->AdoptPixels(w, h, image->mPixels, image->mPitch, image->mFormat);
  if (adopted) image->mPixels = nullptr;
  const bool created = adopted || data->CreateSurface(w, h, false);
  data->mWidth = image->mWidth;
  data->mHeight = image->mHeight;
  data->mPadX = (w - i32(image->mWidth)) / 2;
  data->mPadY = (h - i32(image->mHeight)) / 2;
  // Without a surface the names and sizes stay, so a restore can build it later.
  if (!created || adopted) return;
  if (!image->mFormat.dwSize) {
    data->SetPixels(i32(image->mSide), i32(image->mRows), reinterpret_cast<const u32*>(image->mPixels));
    return;
  }
  // The display changed since the load (another format): back to 0xAARRGGBB pixels.
  const TQoPixelLayout layout(image->mFormat);
  if (!layout.IsValid()) return;
  std::vector<u32> pixels(size_t(image->mSurfaceWidth) * image->mSurfaceHeight);
  for (u32 y = 0; y < image->mSurfaceHeight; ++y)
    layout.UnpackRow(image->mPixels + size_t(y) * size_t(image->mPitch), pixels.data() + size_t(y) * image->mSurfaceWidth,
                     i32(image->mSurfaceWidth));
  data->SetPixels(i32(image->mSurfaceWidth), i32(image->mSurfaceHeight), pixels.data());
}
