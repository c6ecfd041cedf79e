// The device-side object of a texture: its pixels on the display device. The platform
// makes the DirectDraw implementation (dxtexturedata.h).
#pragma once

#include "core/base/qotypes.h"
#include "core/base/trect.h"
#include "core/base/tstr.h"
#include "platform/ddraw/ddraw.h"
#include "win/display/textureflags.h"

class TTextureData {
 public:
  TTextureData() = default;
  virtual ~TTextureData() = default;
  TTextureData(const TTextureData&) = delete;
  TTextureData& operator=(const TTextureData&) = delete;

  virtual void ReleaseSurface() = 0;
  virtual void Restore() = 0;
  // Writes a block of 0xAARRGGBB pixels (rows `pitch` pixels apart) into the top-left corner.
  virtual bool SetPixels(i32 pitch, i32 height, const u32* pixels) = 0;
  virtual bool CreateSurface(i32 width, i32 height, bool clear) = 0;
  // Makes the surface (width x height) around a block of pixels in its format (rows
  // `pitch` bytes apart, from malloc): the block is its memory, nothing copied, and no
  // memory of its own is allocated. False when the surface takes no such block (another
  // format, video memory, no display): the caller then keeps it, and makes the surface.
  virtual bool AdoptPixels(i32 width, i32 height, void* pixels, i32 pitch, const DDPIXELFORMAT& format) = 0;
  // Copies the source rectangle (null: the whole texture) to (x, y) of the destination's
  // surface, or of the screen when the destination is null.
  virtual void CopyTo(i32 x, i32 y, const TRect* source, TTextureData* destination) = 0;
  virtual void Clear() = 0;
  // 32-bit 0xAARRGGBB pixels and the row pitch in pixels.
  virtual bool Lock(void** pixels, i32* pitch) = 0;
  virtual void Unlock() = 0;

  // Loads the image files into this object (through the texture loader).
  bool Load(const TStr& file, const TStr& mask);
  typedef bool (*TLoader)(TTextureData* data, const TStr& file, const TStr& mask);
  // The texture code installs its loader; without one, Load fails.
  static void SetLoader(TLoader loader);

  TStr mFile;
  TStr mMaskFile;
  u32 mWidth = 0;
  u32 mHeight = 0;
  u32 mSurfaceWidth = 0;
  u32 mSurfaceHeight = 0;
  i32 mPadX = 0;
  i32 mPadY = 0;
  u8 mFlags = 0;
};
