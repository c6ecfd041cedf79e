#include "core/graphics/codecs/textureimage.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "core/files/filemap.h"
#include "core/files/filemapdata.h"
#include "core/files/tfile.h"
#include "core/graphics/codecs/imageheader.h"
#include "core/graphics/codecs/imagesize.h"
#include "core/graphics/codecs/jpeg2000codec.h"
#include "core/graphics/codecs/jpegcodec.h"
#include "core/graphics/codecs/pngcodec.h"
#include "core/graphics/codecs/textureproblem.h"
#include "core/script/scriptbudget.h"
#include "platform/ddraw/pixelformat.h"
#include "win/display/dxtexturedata.h"

TTextureImage::~TTextureImage() { Reset(); }

void TTextureImage::Reset() {
  TScriptBudget::ReleaseAsset(std::exchange(mCharged, 0));
  free(mPixels);
  mPixels = nullptr;
  mSide = mRows = mWidth = mHeight = mSurfaceWidth = mSurfaceHeight = 0;
  mPadX = mPadY = 0;
  mFormat = DDPIXELFORMAT{};
  mPitch = 0;
  mVideoBytes = 0;
  mFile = TStr();
  mMaskFile = TStr();
}

static bool Contains(const TStr& s, const char* part) { return s.Find(part) >= 0; }

namespace {

// Bytes counted under the scripts' ceiling for a load under way: given back unless the
// loaded image takes them.
struct TChargeHeld {
  size_t bytes = 0;
  ~TChargeHeld() { TScriptBudget::ReleaseAsset(bytes); }
};

struct TDecoded {
  u8* pixels = nullptr;
  u32 width = 0, height = 0;
  i32 side = 0;
  bool hasAlpha = false;
  ~TDecoded() { free(pixels); }
};

}  // namespace

// A mask is decoded as PNG ('p') or JPEG.
static bool DecodeMask(TFile& mask, char kind, TDecoded* out) {
  if (kind == 'p')
    return ReadPngImage(mask, &out->pixels, &out->width, &out->height, &out->side, nullptr, &out->hasAlpha);
  return ReadJpegImage(mask, &out->pixels, &out->width, &out->height, &out->side);
}

// A plan's image or mask opened for its decode: where it lives when the loading thread
// found that, else its name.
static bool OpenDecodeSource(const std::string& path, const TFileSource& source, TFile* file,
                             std::vector<u8>* copy) {
  if (source.IsEmpty()) return file->Open(path.c_str(), kFileReadBinary);
  return OpenFileSource(source, file, copy);
}

// The reader a name asks for, by its extension (first match): 'p', 'j', '2', or 0.
static char ImageKind(const TStr& name) {
  if (Contains(name, ".png")) return 'p';
  if (Contains(name, ".jpg")) return 'j';
  if (Contains(name, ".jp2")) return '2';
  return 0;
}

static bool Fail(TTextureProblem problem, const TStr& file, u32 width = 0, u32 height = 0) {
  SetTextureFailure({problem, file, width, height});
  return false;
}

// The surface a w x h image needs: W = S; H = S when the device takes square textures
// only (simple textures excepted), else the power of two not below h.
static void SurfaceSize(u32 w, u32 h, u8 flags, const TTextureLoadEnv& env, u32* surfaceW, u32* surfaceH) {
  *surfaceW = SquareSide(w, h);
  *surfaceH = ((flags & kTexSimple) == 0 && env.needsSquareTextures) ? *surfaceW : SquareSide(1, h);
}

// What decoding the file would be refused for, from its header alone: not an image,
// larger than any image, or larger than a texture that is not slow. *size: the image's
// size and what the texture's surface will hold.
struct THeaderSize {
  u32 width = 0, height = 0;
  size_t surfaceBytes = 0;
};

static bool CheckHeader(const TStr& file, char kind, bool texture, u8 flags, const TTextureLoadEnv& env,
                        THeaderSize* size = nullptr) {
  u32 w = 0, h = 0;
  const char* damage = nullptr;
  const TImageHeader header = ReadImageHeader(file.CStr(), kind, &w, &h, &damage);
  // Whatever was read of a pack that changed on disk is none of its bytes.
  if (header != TImageHeader::kRead && IsInChangedPack(file)) return Fail(TTextureProblem::kPackChanged, file);
  switch (header) {
    case TImageHeader::kRead: break;
    case TImageHeader::kMissing:
    case TImageHeader::kUnreadable: return Fail(TTextureProblem::kNotFound, file);
    case TImageHeader::kNotImage: return Fail(TTextureProblem::kNotImage, file);
    case TImageHeader::kDamaged:
      SetTextureFailure({.problem = TTextureProblem::kDamaged, .file = file, .damage = damage});
      return false;
  }
  if (w == 0 || h == 0) {
    SetTextureFailure({.problem = TTextureProblem::kDamaged, .file = file, .damage = "its header gives no pixels"});
    return false;
  }
  if (!CheckImageSize(w, h, 4, nullptr, nullptr)) return Fail(TTextureProblem::kTooLargeForDevice, file, w, h);
  u32 surfaceW = 0, surfaceH = 0;
  SurfaceSize(w, h, flags, env, &surfaceW, &surfaceH);
  if (texture && (surfaceW > kMaxTextureSide || surfaceH > kMaxTextureSide) && !(flags & kTexSlow))
    return Fail(TTextureProblem::kTooLargeForPlain, file, w, h);
  if (size) *size = {w, h, size_t(surfaceW) * surfaceH * 4};
  return true;
}

static bool IsWantOfMemory(TTextureProblem problem) {
  return problem == TTextureProblem::kNoMemory || problem == TTextureProblem::kNoVideoMemory;
}

// A failure that says more than "not found" wins over one that does not.
static bool Tells(const TTextureFailure& failure) {
  return failure.problem != TTextureProblem::kNone && failure.problem != TTextureProblem::kNotFound;
}

static bool LoadImageFile(const TStr& file, const TStr& maskText, const TTextureLoadEnv& env, u8* flags,
                          TTextureImage* out, TTextureDecodePlan* aside) {
  TStr name = file;
  TStr mask = maskText;
  bool hasMask = !mask.IsEmpty();

  TStr options;
  i32 q = name.FindChar('?', kStrReverse);
  if (q >= 0) {
    options = name.Substr(q);
    if (Contains(options, "slow")) *flags |= kTexSlow | kTexSimple;
    if (Contains(options, "simple")) *flags |= kTexSimple;
    if (Contains(options, "alpha")) *flags = (u8)((*flags | kTexAlpha) & ~kTexAutoAlpha);
    if (Contains(options, "mipmap")) *flags |= kTexMipmap;
    name = name.Substr(0, q);
  }

  if (!FileExists(name)) {
    if (ImageKind(name)) return Fail(TTextureProblem::kNotFound, name);
    static const char* const kExtensions[] = {".png", ".jpg", ".jp2"};
    bool ok = false;
    TTextureFailure told;
    for (const char* ext : kExtensions) {
      ok = LoadImageFile(name + ext + options, maskText, env, flags, out, aside);
      if (ok) break;
      // A file refused for want of memory ends the search: another is no answer to it.
      if (IsWantOfMemory(GetTextureFailure().problem)) return false;
      if (!Tells(told) && Tells(GetTextureFailure())) told = GetTextureFailure();
    }
    if (!ok) SetTextureFailure(Tells(told) ? told : TTextureFailure{TTextureProblem::kNotFound, name});
    return ok;
  }

  if (hasMask && !FileExists(mask)) {
    if (Contains(mask, ".png") || Contains(mask, ".jpg")) return Fail(TTextureProblem::kNotFound, mask);
    if (LoadImageFile(name, mask + ".jpg", env, flags, out, aside)) return true;
    const TTextureFailure first = GetTextureFailure();
    if (IsWantOfMemory(first.problem)) return false;
    if (LoadImageFile(name, mask + ".png", env, flags, out, aside)) return true;
    if (Tells(first) && !Tells(GetTextureFailure())) SetTextureFailure(first);
    return false;
  }

  const char kind = ImageKind(name);
  if (!kind) return Fail(TTextureProblem::kNotImage, name);
  if (kind == 'j' && env.autoMergeMask) {
    TStr merged = name.Substr(0, name.Find(".jpg", kStrReverse)) + ".mask.png";
    if (FileExists(merged)) {
      mask = merged;
      hasMask = true;
      *flags = (u8)((*flags | kTexAlpha) & ~kTexAutoAlpha);
    }
  }
  // Refused from the headers what would be refused after decoding: nothing is decoded.
  const char maskKind = hasMask ? (Contains(mask, ".png") ? 'p' : Contains(mask, ".jpg") ? 'j' : 0) : 0;
  THeaderSize size, maskSize;
  if (!CheckHeader(name, kind, true, *flags, env, &size) ||
      (maskKind && !CheckHeader(mask, maskKind, false, *flags, env, &maskSize)))
    return false;
  if (const size_t videoBytes = TextureVideoBytes(size.surfaceBytes, *flags); videoBytes > env.videoRoom) {
    SetTextureFailure({TTextureProblem::kNoVideoMemory, name, size.width, size.height, videoBytes, env.videoRoom});
    return false;
  }
  // The memory the texture will hold is counted before the decode: a load past the
  // ceiling costs no decode at all.
  TChargeHeld charge;
  if (env.chargeScripts && !TScriptBudget::ChargeAsset(size.surfaceBytes, file.CStr(), &charge.bytes))
    return Fail(TTextureProblem::kNoMemory, name, size.width, size.height);

  // A slow image may be decoded later, on another thread: its names, flags and charge
  // are settled here, on the loading thread.
  TTextureDecodePlan later;
  if (aside && (*flags & kTexSlow) && FindFileSource(name, &later.source) &&
      (!maskKind || FindFileSource(mask, &later.maskSource))) {
    later.kind = kind;
    later.maskKind = maskKind;
    later.env = env;
    later.maxPixels = MaxImagePixels();
    later.width = size.width;
    later.height = size.height;
    later.maskWidth = maskSize.width;
    later.maskHeight = maskSize.height;
    *aside = std::move(later);
    out->Reset();
  } else {
    TTextureDecodeError error;
    TTextureDecodePlan now;
    now.path = name.CStr();
    now.maskPath = mask.CStr();
    now.kind = kind;
    now.maskKind = maskKind;
    now.env = env;
    now.width = size.width;
    now.height = size.height;
    now.maskWidth = maskSize.width;
    now.maskHeight = maskSize.height;
    const bool decoded = DecodeTextureImage(now, flags, out, &error);
    // A pack that changed on disk under the decode gave blank pages or another file's
    // bytes, which may even have decoded.
    if (IsInChangedPack(name) || (maskKind && IsInChangedPack(mask))) {
      out->Reset();
      return Fail(TTextureProblem::kPackChanged, IsInChangedPack(name) ? name : mask);
    }
    if (!decoded) return Fail(error.problem, error.inMask ? mask : name, error.width, error.height);
  }
  out->mFile = file;
  out->mMaskFile = hasMask ? mask : TStr();
  out->mCharged = std::exchange(charge.bytes, 0);
  out->mVideoBytes = TextureVideoBytes(size.surfaceBytes, *flags);
  SetTextureFailure(TTextureFailure());
  return true;
}

// The decoded pixels as the surface will hold them, in its format, so that the surface
// only takes the block over; rows aligned to 8 bytes as the display's surfaces are.
static void PackForSurface(const DDPIXELFORMAT& format, u8 flags, TTextureImage* image) {
  const TQoPixelLayout layout(format);
  if (!layout.IsValid()) return;
  const i32 pitch = i32((size_t(image->mSurfaceWidth) * layout.Bytes() + 7) & ~size_t(7));
  // Fresh pages from calloc: the spare surface around the image stays clear unwritten.
  u8* packed = static_cast<u8*>(calloc(std::max<size_t>(size_t(pitch) * image->mSurfaceHeight, 1), 1));
  if (!packed) return;
  const i32 columns = i32(std::min({image->mWidth, image->mSide, image->mSurfaceWidth}));
  const i32 rows = i32(std::min(image->mRows, image->mSurfaceHeight));
  TDxTextureData::PackPixels(format, (flags & kTexAlpha) != 0, reinterpret_cast<const u32*>(image->mPixels),
                             i32(image->mSide), rows, columns, packed, pitch);
  free(image->mPixels);
  image->mPixels = packed;
  image->mFormat = format;
  image->mPitch = pitch;
}

// Why a decode of an image or mask failed: its pack changed on disk, it declares another
// size than its header did as it loaded, or it is damaged.
static TTextureDecodeError DecodeFailure(const TFileSource& source, const TExpectedImageSize& expected, bool inMask) {
  u32 w = 0, h = 0;
  if (IsSourceChanged(source)) return {TTextureProblem::kPackChanged, inMask};
  if (expected.Refused(&w, &h)) return {TTextureProblem::kChangedOnDisk, inMask, w, h};
  return {TTextureProblem::kDamaged, inMask};
}

bool DecodeTextureImage(const TTextureDecodePlan& plan, u8* flags, TTextureImage* out, TTextureDecodeError* error) {
  TFile file;
  std::vector<u8> copy;
  TDecoded image;
  bool ok = OpenDecodeSource(plan.path, plan.source, &file, &copy);
  {
    // Only what was checked and counted as it loaded is decoded.
    const TExpectedImageSize expected(plan.width, plan.height);
    if (ok && plan.kind == 'p') {
      ok = ReadPngImage(file, &image.pixels, &image.width, &image.height, &image.side, nullptr, &image.hasAlpha);
    } else if (ok && plan.kind == 'j') {
      ok = ReadJpegImage(file, &image.pixels, &image.width, &image.height, &image.side);
    } else if (ok) {
      ok = ReadJpeg2000Image(file, &image.pixels, &image.width, &image.height, &image.side, &image.hasAlpha);
    }
    if (!ok) {
      *error = DecodeFailure(plan.source, expected, false);
      return false;
    }
  }
  if (plan.kind != 'j' && (*flags & kTexAutoAlpha))
    *flags = image.hasAlpha ? (u8)(*flags | kTexAlpha) : (u8)(*flags & ~kTexAlpha);

  if (plan.maskKind) {
    TDecoded alpha;
    TFile maskFile;
    std::vector<u8> maskCopy;
    const TExpectedImageSize expected(plan.maskWidth, plan.maskHeight);
    if (!OpenDecodeSource(plan.maskPath, plan.maskSource, &maskFile, &maskCopy) ||
        !DecodeMask(maskFile, plan.maskKind, &alpha)) {
      *error = DecodeFailure(plan.maskSource, expected, true);
      return false;
    }
    // The mask's red channel becomes the alpha of the pixel at the same place, when both
    // buffers have the same square side and layout.
    if (SquareSide(alpha.width, alpha.height) == SquareSide(image.width, image.height) && alpha.side == image.side &&
        ImageBufferRows(alpha.height) == ImageBufferRows(image.height)) {
      size_t count = (size_t)image.side * ImageBufferRows(image.height);
      for (size_t i = 0; i < count; ++i) image.pixels[i * 4 + 3] = alpha.pixels[i * 4 + 2];
    }
  }

  u32 w = 0, h = 0;
  SurfaceSize(image.width, image.height, *flags, plan.env, &w, &h);
  // The header's size held (a decoder reads the size it checks), so this holds too.
  if ((w > kMaxTextureSide || h > kMaxTextureSide) && !(*flags & kTexSlow)) {
    *error = {TTextureProblem::kTooLargeForPlain, false, image.width, image.height};
    return false;
  }

  // A pack that changed on disk meanwhile may have given blank pages or another file's
  // bytes, decoded as well as any.
  if (IsSourceChanged(plan.source) || IsSourceChanged(plan.maskSource)) {
    *error = {TTextureProblem::kPackChanged, !IsSourceChanged(plan.source)};
    return false;
  }

  out->Reset();
  out->mPixels = image.pixels;
  image.pixels = nullptr;
  out->mSide = (u32)image.side;
  out->mRows = ImageBufferRows(image.height);
  out->mWidth = image.width;
  out->mHeight = image.height;
  out->mSurfaceWidth = w;
  out->mSurfaceHeight = h;
  out->mPadX = (i32)(w - image.width) / 2;
  out->mPadY = (i32)(h - image.height) / 2;
  const DDPIXELFORMAT& format = (*flags & kTexAlpha) ? plan.alphaFormat : plan.opaqueFormat;
  if (format.dwSize) PackForSurface(format, *flags, out);
  return true;
}

bool LoadTextureImage(const char* file, const char* mask, const TTextureLoadEnv& env, u8* flags,
                      TTextureImage* out, TTextureDecodePlan* aside) {
  if (aside) aside->kind = 0;
  return LoadImageFile(TStr(file), TStr(mask), env, flags, out, aside);
}

size_t TextureVideoBytes(size_t surfaceBytes, u8 flags) {
  // A mipmap chain adds a third at most.
  return (flags & kTexMipmap) ? surfaceBytes + surfaceBytes / 3 : surfaceBytes;
}

TStr MakeTextureKey(TStr name, bool alpha, bool mipmap, bool simple) {
  name.Replace("\\", "/", kStrReplaceAll);
  if (alpha) name += ":a";
  if (mipmap) name += ":m";
  if (simple) name += ":s";
  return name + ":tex";
}

TStr MakeMaskedTextureKey(const TStr& name, const TStr& mask, bool mipmap) {
  return name + ":" + mask + (mipmap ? ":m" : "") + ":tex";
}

TStr MakeCodeTextureKey(const void* texture) {
  // The whole address: a 32-bit cut could give two live textures one key.
  return TStr::Format("%llx:tex:r", (unsigned long long)(uintptr_t)texture);
}

bool IsTextureSaveName(const TStr& name) { return Contains(name, ".jpg") || Contains(name, ".png"); }

bool WriteTextureImage(const TStr& name, f32 quality, i32 width, i32 height, i32 rowBytes, const u8* pixels) {
  if (Contains(name, ".jpg")) return WriteJpegImage(name.CStr(), quality, width, height, rowBytes, pixels);
  return WritePngImage(name.CStr(), quality, width, height, rowBytes, pixels);
}
