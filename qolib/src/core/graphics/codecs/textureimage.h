// The file side of texture loading: which file is read (options after "?", extension
// and mask probing, the automatic mask beside a JPEG), how it is decoded, and the
// surface size it needs. The texture's device data then only creates the surface and
// copies the pixels in. Also the cache keys of textures.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/base/qotypes.h"
#include "core/base/tstr.h"
#include "core/files/filesource.h"
#include "core/graphics/codecs/textureproblem.h"
#include "platform/ddraw/ddraw.h"
#include "win/display/textureflags.h"

// Largest surface side of a texture that is not slow.
constexpr u32 kMaxTextureSide = 1024;

// What loading needs to know of the renderer and the settings.
struct TTextureLoadEnv {
  bool needsSquareTextures = false;  // the device takes square textures only
  bool autoMergeMask = false;        // the "automergemask" setting
  // The surface counts under the scripts' memory ceiling (a load a limited script asked
  // for, of a texture not counted yet): charged from the header's size before decoding.
  bool chargeScripts = false;
  // The most bytes the texture's surface may take of the device's video memory: a larger
  // one is refused from its header.
  size_t videoRoom = ~size_t(0);
};

// A decoded texture image: mRows rows of mSide pixels 0xAARRGGBB (stored blue, green,
// red, alpha), the image in the top-left corner, and the surface that should hold it.
class TTextureImage {
 public:
  TTextureImage() {}
  ~TTextureImage();
  TTextureImage(const TTextureImage&) = delete;
  TTextureImage& operator=(const TTextureImage&) = delete;
  void Reset();

  u8* mPixels = nullptr;  // owned (malloc)
  u32 mSide = 0;  // pixels per row of mPixels
  u32 mRows = 0;  // rows of mPixels
  // When its size is set, mPixels holds the whole surface already in this format
  // (mSurfaceHeight rows mPitch bytes apart), made ready beside the loading thread.
  DDPIXELFORMAT mFormat{};
  i32 mPitch = 0;
  u32 mWidth = 0, mHeight = 0;                // the image
  u32 mSurfaceWidth = 0, mSurfaceHeight = 0;  // W = S, the power of two not below either side;
                                              // H = S or the image height's power of two
  i32 mPadX = 0, mPadY = 0;                   // half the spare surface around the image
  TStr mFile;      // the file text as passed to the successful attempt, options included
  TStr mMaskFile;  // the mask finally used, or empty
  size_t mCharged = 0;  // bytes counted under the scripts' ceiling; given back by Reset
                        // unless the texture takes them over
  size_t mVideoBytes = 0;  // what its surface takes of the device's video memory
};

// Loads file (and mask, which may be null or empty) for a texture whose flags are
// *flags; options after the last "?" ("slow", "simple", "alpha", "mipmap") and the file
// itself (auto alpha, an automatic mask) update *flags. False when no file could be
// decoded or the image is too large for a texture that is not slow, or its surface does
// not fit under the scripts' ceiling (env.chargeScripts) or in env.videoRoom (then
// nothing is decoded).
//
// With `aside`, a slow image is found, checked and counted but not decoded: *aside then
// holds its decode (kind set; else kind is 0), and *out its names and charge.
struct TTextureDecodePlan;
bool LoadTextureImage(const char* file, const char* mask, const TTextureLoadEnv& env, u8* flags,
                      TTextureImage* out, TTextureDecodePlan* aside = nullptr);

// What is left of a load whose file was found, checked and counted: the decode. Plain
// strings, so another thread may do it.
struct TTextureDecodePlan {
  std::string path, maskPath;  // the names the decoders open through the name space
  // Where they live, found on the loading thread, for a decode on another thread: opened
  // there without the name space, which the loading thread may change meanwhile.
  TFileSource source, maskSource;
  char kind = 0, maskKind = 0;  // 'p' PNG, 'j' JPEG, '2' JPEG 2000; a mask's 0 when none
  // The formats of the surface the pixels go to, without and with alpha: the decode
  // leaves them in that format (an empty one: as 0xAARRGGBB pixels).
  DDPIXELFORMAT opaqueFormat{}, alphaFormat{};
  TTextureLoadEnv env;
  u64 maxPixels = 0;  // MaxImagePixels of the loading thread
  // The sizes their headers gave as they were checked and counted: a file that declares
  // another by its decode is refused (0: any).
  u32 width = 0, height = 0, maskWidth = 0, maskHeight = 0;
};
struct TTextureDecodeError {
  TTextureProblem problem = TTextureProblem::kNone;
  bool inMask = false;
  u32 width = 0, height = 0;
};
// Decodes the plan into *out's pixels and sizes (its names and charge untouched), the
// file's alpha updating *flags. Touches no engine state, so any thread may call it.
bool DecodeTextureImage(const TTextureDecodePlan& plan, u8* flags, TTextureImage* out, TTextureDecodeError* error);
// The video memory a texture's surface of surfaceBytes takes on the device at most, with
// its flags (a mipmap chain).
size_t TextureVideoBytes(size_t surfaceBytes, u8 flags);

// Cache keys: "gfx\ball.png" with alpha and mipmaps is "gfx/ball.png:a:m:tex".
TStr MakeTextureKey(TStr name, bool alpha, bool mipmap, bool simple);
// name ":" mask [":m"] ":tex", both names exactly as given.
TStr MakeMaskedTextureKey(const TStr& name, const TStr& mask, bool mipmap);
// "%x:tex:r" of a texture made in code.
TStr MakeCodeTextureKey(const void* texture);

// Whether a texture can be saved under the name (it contains ".jpg" or ".png").
bool IsTextureSaveName(const TStr& name);
// JPEG when the name contains ".jpg", else PNG; quality 0 to 1.
bool WriteTextureImage(const TStr& name, f32 quality, i32 width, i32 height, i32 rowBytes, const u8* pixels);
