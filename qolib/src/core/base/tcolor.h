#pragma once
// Float colours (draw parameters, script tables) and packed device colours (vertices).
#include "core/base/qotypes.h"

struct TColor {
  f32 r = 0.0f;
  f32 g = 0.0f;
  f32 b = 0.0f;
  f32 a = 0.0f;

  TColor() = default;
  TColor(f32 red, f32 green, f32 blue, f32 alpha) : r(red), g(green), b(blue), a(alpha) {}

  // Byte values map to 0..1; 128 gives 0.50196.
  void SetBytes(u32 red, u32 green, u32 blue, u32 alpha) {
    r = static_cast<f32>(red) / 255.0f;
    g = static_cast<f32>(green) / 255.0f;
    b = static_cast<f32>(blue) / 255.0f;
    a = static_cast<f32>(alpha) / 255.0f;
  }

  bool operator==(const TColor& o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
  bool operator!=(const TColor& o) const { return !(*this == o); }
};

// ARGB word: alpha in the top byte, blue in the bottom one (bytes in memory: B, G, R, A).
struct TColor32 {
  u32 mArgb = 0;

  TColor32() = default;
  TColor32(u8 red, u8 green, u8 blue, u8 alpha)
      : mArgb((u32(alpha) << 24) | (u32(red) << 16) | (u32(green) << 8) | u32(blue)) {}
  TColor32(u32 argb) : mArgb(argb) {}
  TColor32(const TColor& c)
      : mArgb((ChannelToByte(c.a) << 24) | (ChannelToByte(c.r) << 16) | (ChannelToByte(c.g) << 8) |
              ChannelToByte(c.b)) {}

  // Truncates (0.999 gives 254) and saturates, so an out-of-range channel never
  // spills into its neighbours; NaN gives 0.
  static u32 ChannelToByte(f32 v) {
    f32 scaled = v * 255.0f;
    if (!(scaled > 0.0f)) return 0;
    if (scaled >= 255.0f) return 255;
    return static_cast<u32>(scaled);
  }

  u32 GetArgb() const { return mArgb; }
  u8 GetAlpha() const { return static_cast<u8>(mArgb >> 24); }
  u8 GetRed() const { return static_cast<u8>(mArgb >> 16); }
  u8 GetGreen() const { return static_cast<u8>(mArgb >> 8); }
  u8 GetBlue() const { return static_cast<u8>(mArgb); }

  void SetAlpha(u8 v) { SetByte(24, v); }
  void SetRed(u8 v) { SetByte(16, v); }
  void SetGreen(u8 v) { SetByte(8, v); }
  void SetBlue(u8 v) { SetByte(0, v); }

  bool operator==(const TColor32& o) const { return mArgb == o.mArgb; }
  bool operator!=(const TColor32& o) const { return mArgb != o.mArgb; }

 private:
  void SetByte(u32 shift, u8 v) { mArgb = (mArgb & ~(0xFFu << shift)) | (u32(v) << shift); }
};
