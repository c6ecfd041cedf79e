#include "platform/ddraw/alphaquads.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace {

constexpr int kMaxTexels = 64 * 64;  // larger textures are seldom one colour
constexpr uint32_t kVerticesPerTexel = 1;  // fewer vertices than texels: not worth it
constexpr size_t kTableBytes = 256;        // what the byte permutes look up in at once
constexpr int kMaxRowsWidth = 32;          // 256 bytes then hold seven rows with their border

std::atomic<uint64_t> gDraws{0}, gGreyDraws{0};

}  // namespace

uint64_t QoAlphaQuadDraws() { return gDraws.load(std::memory_order_relaxed); }
uint64_t QoGreyQuadDraws() { return gGreyDraws.load(std::memory_order_relaxed); }

void TQoAlphaQuads::Prepare(TQoRasterTexture* t, uint32_t vertexCount) {
  t->alphaQuads = nullptr;
  t->greyQuads = nullptr;
  t->alphaRows = nullptr;
  t->greyRows = nullptr;
  const int w = t->width, h = t->height;
  if (!t->pixels || !t->layout.IsArgb32() || !t->layout.HasAlpha() || t->pitch % 4 != 0 || w < 2 || h < 2 ||
      w * h > kMaxTexels || vertexCount < uint32_t(w * h) * kVerticesPerTexel)
    return;
  const size_t pitch = size_t(t->pitch) / 4;
  const uint32_t* rows = reinterpret_cast<const uint32_t*>(t->pixels);
  bool same = mWidth == w && mHeight == h;
  for (int y = 0; y < h && same; ++y) same = std::memcmp(&mTexels[size_t(y) * w], rows + y * pitch, size_t(w) * 4) == 0;
  if (!same) {
    mWidth = w;
    mHeight = h;
    mTexels.resize(size_t(w) * h);
    for (int y = 0; y < h; ++y) std::memcpy(&mTexels[size_t(y) * w], rows + y * pitch, size_t(w) * 4);
    mColor = mTexels[0] & 0xFFFFFFu;
    mOneColor = true;
    mGrey = true;
    for (uint32_t texel : mTexels) {
      mOneColor = mOneColor && (texel & 0xFFFFFFu) == mColor;
      mGrey = mGrey && ((texel ^ (texel >> 8)) & 0xFFFFu) == 0;  // blue = green = red
    }
    // The bytes at `shift` of a block's texels: top left, top right, bottom left, bottom right.
    auto block = [&](int x, int y, int shift) {
      auto at = [&](int i, int j) { return (mTexels[size_t(j) * w + i] >> shift) & 0xFFu; };
      return at(x, y) | (at(x + 1, y) << 8) | (at(x, y + 1) << 16) | (at(x + 1, y + 1) << 24);
    };
    const size_t blocks = size_t(w - 1) * (h - 1);
    // The texels' bytes at `shift` in rows, with a border unless they fit one table, then
    // a table's worth of 0.
    auto plane = [&](int shift, std::vector<uint8_t>* out) {
      const int border = w * h <= int(kTableBytes) ? 0 : 1, stride = w + 2 * border;
      out->assign(size_t(stride) * (h + 2 * border) + kTableBytes, 0);
      for (int y = -border; y < h + border; ++y)
        for (int x = -border; x < w + border; ++x)
          (*out)[size_t(y + border) * stride + size_t(x + border)] =
              uint8_t(mTexels[size_t(std::clamp(y, 0, h - 1)) * w + size_t(std::clamp(x, 0, w - 1))] >> shift);
    };
    if (mOneColor) {
      mQuads.resize(blocks);
      for (int y = 0; y + 1 < h; ++y)
        for (int x = 0; x + 1 < w; ++x) mQuads[size_t(y) * (w - 1) + x] = block(x, y, 24);
      plane(24, &mAlphaRows);
    } else if (mGrey) {
      mGreyQuads.resize(blocks);
      for (int y = 0; y + 1 < h; ++y)
        for (int x = 0; x + 1 < w; ++x)
          mGreyQuads[size_t(y) * (w - 1) + x] = block(x, y, 24) | uint64_t(block(x, y, 0)) << 32;
      plane(24, &mAlphaRows);
      plane(0, &mGreyRows);
    }
  }
  const bool byteRows = w <= kMaxRowsWidth || w * h <= int(kTableBytes);
  if (mOneColor) {
    gDraws.fetch_add(1, std::memory_order_relaxed);
    t->alphaQuads = mQuads.data();
    t->quadColor = mColor;
    if (byteRows) t->alphaRows = mAlphaRows.data();
  } else if (mGrey) {
    gGreyDraws.fetch_add(1, std::memory_order_relaxed);
    t->greyQuads = mGreyQuads.data();
    if (byteRows) {
      t->alphaRows = mAlphaRows.data();
      t->greyRows = mGreyRows.data();
    }
  }
}
