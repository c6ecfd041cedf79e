/*
 * Transforms four corners, shifts them by an offset and packs them with one colour into vertices.
 */
#include "core/graphics/renderer/quadbuilder.h"

#include <cstring>

namespace {
// Wraps instead of clamping: 1.0 gives 255, but 1.5 gives 382, kept as 126.
u8 LowByte(f32 channel) { return static_cast<u8>(static_cast<i32>(channel * 255.0f) & 0xFF); }
}  // namespace

void BuildQuadVertices(const TVec2& offset, TVertex out[4], TVec2 corners[4], const TVec2 uv[2], const TMat3& m,
                       f32 alpha, const TColor& colour) {
  std::memset(static_cast<void*>(out), 0, sizeof(TVertex) * 4);
  // Compare in float first: the product may be beyond what an i32 holds.
  f32 scaledAlpha = alpha * 255.0f;
  // The fraction is dropped: 0.5 gives 127.
  i32 a = scaledAlpha >= 255.0f ? 255 : scaledAlpha <= 0.0f ? 0 : static_cast<i32>(scaledAlpha);
  TColor32 diffuse(LowByte(colour.r), LowByte(colour.g), LowByte(colour.b), static_cast<u8>(a));
  const TVec2 texcoords[4] = {TVec2(uv[0].x, uv[0].y), TVec2(uv[1].x, uv[0].y), TVec2(uv[1].x, uv[1].y),
                              TVec2(uv[0].x, uv[1].y)};
  for (int k = 0; k < 4; ++k) {
    corners[k] = corners[k] * m;
    // The offset is added after the matrix, so m neither scales nor turns it, and corners come
    // back without it.
    out[k].position = TVec3(corners[k].x + offset.x, corners[k].y + offset.y, 0.1f);
    out[k].reserved = 0.5f;
    out[k].color = diffuse;
    out[k].color2 = TColor32(0, 0, 0, 255);
    out[k].uv = texcoords[k];
  }
}
