// Pixel formats of surfaces: the one place where pixels are converted between a surface
// format and 32-bit 0xAARRGGBB. Used by blits, locks, the rasteriser, D3DX and the
// engine's texture code.
#pragma once

#include <cstdint>

#include "platform/ddraw/ddraw.h"

enum class TQoPixelKind {
  kUnknown,
  kX8R8G8B8,
  kA8R8G8B8,
  kR8G8B8,
  kR5G6B5,
  kX1R5G5B5,
  kA1R5G5B5,
  kA4R4G4B4,
  kZ16,
  kZ24,  // 24 bits of depth in a 32-bit word
  kZ32
};

// A complete DDPIXELFORMAT for one of the kinds.
DDPIXELFORMAT QoMakePixelFormat(TQoPixelKind kind);
// The kind a DDPIXELFORMAT describes (kUnknown for anything else).
TQoPixelKind QoPixelKindOf(const DDPIXELFORMAT& format);
// Number of set bits, trailing zero bits (0 for 0) of a mask.
uint32_t QoMaskBits(uint32_t mask);
uint32_t QoMaskShift(uint32_t mask);

// Index of the colour of the table (0xAARRGGBB, alpha ignored) nearest to argb; the first
// of equals. 0 for an empty table.
uint32_t QoNearestColour(const uint32_t* table, uint32_t count, uint32_t argb);

// How many pixels PackRow wrote into a surface format on the calling thread.
uint64_t QoPixelsPackedOnThisThread();

struct TQoChannel {
  uint32_t mask = 0;
  uint32_t shift = 0;
  uint32_t bits = 0;
};

// The layout of one RGB pixel format: how to read, write, pack and unpack pixels.
class TQoPixelLayout {
 public:
  TQoPixelLayout() = default;
  explicit TQoPixelLayout(const DDPIXELFORMAT& format);

  bool IsValid() const { return mBytes != 0; }
  uint32_t Bytes() const { return mBytes; }
  uint32_t BitCount() const { return mBitCount; }
  bool HasAlpha() const { return mA.mask != 0; }
  // A8R8G8B8 or X8R8G8B8 (the rasteriser's fast paths).
  bool IsArgb32() const { return mIsArgb32; }

  // Channel bytes to a pixel: each channel keeps its top bits. A format without alpha
  // ignores the alpha byte.
  uint32_t Pack(uint32_t argb) const;
  // A pixel to 0xAARRGGBB: channels of fewer than 8 bits are widened by repeating their
  // bits (so full intensity reads 255); no alpha channel reads 255.
  uint32_t Unpack(uint32_t pixel) const;

  uint32_t Read(const uint8_t* p) const;
  void Write(uint8_t* p, uint32_t pixel) const;

  // Row conversions of exactly `count` pixels.
  void PackRow(const uint32_t* argb, uint8_t* dest, int count) const;
  void UnpackRow(const uint8_t* source, uint32_t* argb, int count) const;

  const TQoChannel& Red() const { return mR; }
  const TQoChannel& Green() const { return mG; }
  const TQoChannel& Blue() const { return mB; }
  const TQoChannel& Alpha() const { return mA; }

 private:
  uint32_t mBytes = 0;
  uint32_t mBitCount = 0;
  bool mIsArgb32 = false;
  TQoChannel mR, mG, mB, mA;
};

// Depth buffer layout: bytes per sample and the largest value.
struct TQoDepthLayout {
  uint32_t bytes = 0;
  uint32_t maxValue = 0;
  static TQoDepthLayout From(const DDPIXELFORMAT& format);
};
