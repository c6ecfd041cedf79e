#include "core/graphics/codecs/textureimage.h"

#include <cstdlib>

#include "core/files/filemap.h"
#include "core/graphics/codecs/imagesize.h"
#include "core/graphics/codecs/jpeg2000codec.h"
#include "core/graphics/codecs/jpegcodec.h"
#include "core/graphics/codecs/pngcodec.h"

TTextureImage::~TTextureImage() { Reset(); }

void TTextureImage::Reset() {
  free(mPixels);
  mPixels = nullptr;
  mSide = mRows = mWidth = mHeight = mSurfaceWidth = mSurfaceHeight = 0;
  mPadX = mPadY = 0;
  mFile = TStr();
  mMaskFile = TStr();
}

static bool Contains(const TStr& s, const char* part) { return s.Find(part) >= 0; }

namespace {

struct TDecoded {
  u8* pixels = nullptr;
  u32 width = 0, height = 0;
  i32 side = 0;
  bool hasAlpha = false;
  ~TDecoded() { free(pixels); }
};

}  // namespace

// A mask is decoded as PNG or JPEG by its name; false for any other name or failure.
static bool DecodeMask(const TStr& mask, TDecoded* out) {
  if (Contains(mask, ".png")) return ReadPngImage(mask.CStr(), &out->pixels, &out->width, &out->height,
                                                  &out->side, nullptr, &out->hasAlpha);
  if (Contains(mask, ".jpg")) return ReadJpegImage(mask.CStr(), &out->pixels, &out->width, &out->height, &out->side);
  return false;
}

static bool LoadImageFile(const TStr& file, const TStr& maskText, const TTextureLoadEnv& env, u8* flags,
                          TTextureImage* out) {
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
    if (Contains(name, ".png") || Contains(name, ".jpg") || Contains(name, ".jp2")) return false;
    static const char* const kExtensions[] = {".png", ".jpg", ".jp2"};
    bool ok = false;
    for (const char* ext : kExtensions) {
      ok = LoadImageFile(name + ext + options, maskText, env, flags, out);
      if (ok) break;
    }
    return ok;
  }

  if (hasMask && !FileExists(mask)) {
    if (Contains(mask, ".png") || Contains(mask, ".jpg")) return false;
    if (LoadImageFile(name, mask + ".jpg", env, flags, out)) return true;
    return LoadImageFile(name, mask + ".png", env, flags, out);
  }

  TDecoded image;
  bool ok;
  if (Contains(name, ".png")) {
    ok = ReadPngImage(name.CStr(), &image.pixels, &image.width, &image.height, &image.side, nullptr, &image.hasAlpha);
    if (ok && (*flags & kTexAutoAlpha))
      *flags = image.hasAlpha ? (u8)(*flags | kTexAlpha) : (u8)(*flags & ~kTexAlpha);
  } else if (Contains(name, ".jpg")) {
    if (env.autoMergeMask) {
      TStr merged = name.Substr(0, name.Find(".jpg", kStrReverse)) + ".mask.png";
      if (FileExists(merged)) {
        mask = merged;
        hasMask = true;
        *flags = (u8)((*flags | kTexAlpha) & ~kTexAutoAlpha);
      }
    }
    ok = ReadJpegImage(name.CStr(), &image.pixels, &image.width, &image.height, &image.side);
  } else if (Contains(name, ".jp2")) {
    ok = ReadJpeg2000Image(name.CStr(), &image.pixels, &image.width, &image.height, &image.side, &image.hasAlpha);
    if (ok && (*flags & kTexAutoAlpha))
      *flags = image.hasAlpha ? (u8)(*flags | kTexAlpha) : (u8)(*flags & ~kTexAlpha);
  } else {
    return false;
  }
  if (!ok) return false;

  if (hasMask && (Contains(mask, ".png") || Contains(mask, ".jpg"))) {
    TDecoded alpha;
    if (!DecodeMask(mask, &alpha)) return false;
    // The mask's red channel becomes the alpha of the pixel at the same place, when both
    // buffers have the same square side and layout.
    if (SquareSide(alpha.width, alpha.height) == SquareSide(image.width, image.height) && alpha.side == image.side &&
        ImageBufferRows(alpha.height) == ImageBufferRows(image.height)) {
      size_t count = (size_t)image.side * ImageBufferRows(image.height);
      for (size_t i = 0; i < count; ++i) image.pixels[i * 4 + 3] = alpha.pixels[i * 4 + 2];
    }
  }

  u32 w = SquareSide(image.width, image.height);
  u32 h = ((*flags & kTexSimple) == 0 && env.needsSquareTextures) ? w : SquareSide(1, image.height);
  if ((w > kMaxTextureSide || h > kMaxTextureSide) && !(*flags & kTexSlow)) return false;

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
  out->mFile = file;
  out->mMaskFile = hasMask ? mask : TStr();
  return true;
}

bool LoadTextureImage(const char* file, const char* mask, const TTextureLoadEnv& env, u8* flags,
                      TTextureImage* out) {
  return LoadImageFile(TStr(file), TStr(mask), env, flags, out);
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
