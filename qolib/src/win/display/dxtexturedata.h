// The DirectDraw texture data of a texture: one surface, its size and format chosen for
// the device, filled from and read back as 32-bit ARGB pixels, re-created after a loss.
#pragma once

#include "platform/ddraw/ddraw.h"
#include "win/display/texturedata.h"

class TDxTextureData : public TTextureData {
 public:
  TDxTextureData() = default;
  ~TDxTextureData() override;

  void ReleaseSurface() override;
  void Restore() override;
  bool SetPixels(i32 pitch, i32 height, const u32* pixels) override;
  bool CreateSurface(i32 width, i32 height, bool clear) override;
  bool AdoptPixels(i32 width, i32 height, void* pixels, i32 pitch, const DDPIXELFORMAT& format) override;
  void CopyTo(i32 x, i32 y, const TRect* source, TTextureData* destination) override;
  void Clear() override;
  bool Lock(void** pixels, i32* pitch) override;
  void Unlock() override;

  // The surface's top-left pixels as 0xAARRGGBB into `dest` (rows `pitch` pixels apart).
  bool CopyPixelsTo(i32 pitch, i32 height, u32* dest);
  IDirectDrawSurface7* GetSurface() const { return mSurface; }
  bool IsLoadedThroughD3DX() const { return mLoadedThroughD3DX; }

  // The name (cut at "?") or it with ".jp2", ".png" or ".jpg" names an existing file.
  static bool ImageFileExists(const TStr& name);
  static u32 NextPowerOfTwo(u32 size);
  // The process-wide alpha texture format, found once per display mode and depth.
  static void ClearAlphaFormatCache();
  // The format a plain surface (a simple texture's) gets first on the current display:
  // the screen's, or the device's alpha format of the screen's depth; false without a
  // display.
  static bool PlainSurfaceFormat(bool alpha, DDPIXELFORMAT* format);
  // Writes rows x columns of 0xAARRGGBB pixels (rows `pitch` pixels apart; alpha made
  // opaque unless `alpha`) in a surface format into dest (rows destPitch bytes apart).
  static void PackPixels(const DDPIXELFORMAT& format, bool alpha, const u32* pixels, i32 pitch, i32 rows,
                         i32 columns, u8* dest, i32 destPitch);

 private:
  // kDirectAsTexture: a render surface with alpha could not be had; start over as a
  // plain texture.
  enum TDirectResult { kDirectMade, kDirectNone, kDirectUnsupported, kDirectAsTexture };
  TDirectResult CreateDirect(i32 width, i32 height, bool render);
  // D3DX picks the size it can make; the pads centre the requested size in it.
  bool CreateWithD3DX(i32 width, i32 height, i32 requestedWidth, i32 requestedHeight);
  void CreateDepthBuffer();
  bool WritePixels(i32 pitch, i32 height, const u32* pixels);

  IDirectDrawSurface7* mSurface = nullptr;
  bool mLoadedThroughD3DX = false;
  i32 mMipLevel = 0;  // -1: every level of a mipmapped texture
  u32* mConversion = nullptr;
};
