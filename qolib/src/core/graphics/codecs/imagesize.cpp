#include "core/graphics/codecs/imagesize.h"

#include <cstdlib>
#include <cstring>

u32 SquareSide(u32 w, u32 h) {
  u32 larger = w > h ? w : h;
  u32 s = 1;
  while (s < larger && s < 0x80000000u) s <<= 1;
  return s;
}

bool CheckImageSize(u64 w, u64 h, u32 bytesPerPixel, u32* side, u64* bytes) {
  if (w == 0 || h == 0 || w > kMaxImageSide || h > kMaxImageSide) return false;
  u32 s = SquareSide((u32)w, (u32)h);
  u64 total = (u64)s * s * bytesPerPixel;
  if (total > kMaxImageBytes) return false;
  if (side) *side = s;
  if (bytes) *bytes = total;
  return true;
}

u8* AllocImageBuffer(u32 side, u32 bytesPerPixel, u32 w, u32 h) {
  size_t stride = (size_t)side * bytesPerPixel;
  u8* buffer = (u8*)malloc(stride * side);
  if (!buffer) return nullptr;
  size_t used = (size_t)w * bytesPerPixel;
  if (used < stride)
    for (u32 y = 0; y < h; ++y) memset(buffer + y * stride + used, 0, stride - used);
  memset(buffer + (size_t)h * stride, 0, stride * (side - h));
  return buffer;
}
