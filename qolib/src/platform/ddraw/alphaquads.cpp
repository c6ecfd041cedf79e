#include "platform/ddraw/alphaquads.h"

#include <atomic>
#include <cstring>

namespace {

constexpr int kMaxTexels = 64 * 64;  // larger textures are seldom one colour
constexpr uint32_t kVerticesPerTexel = 1;  // fewer vertices than texels: not worth it
constexpr size_t kByteTexels = 256;        // alphas that fit the byte permutes' tables

std::atomic<uint64_t> gDraws{0}, gGreyDraws{0};

}  // namespace

uint64_t QoAlphaQuadDraws() { return gDraws.load(std::memory_order_relaxed); }
uint64_t QoGreyQuadDraws() { return gGreyDraws.load(std::memory_order_relaxed); }

void TQoAlphaQuads::Prepare(TQoRasterTexture* t, uint32_t vertexCount) {
  t->alphaQuads = nullptr;
  t->greyQuads = nullptr;
  t->alphaBytes = nullptr;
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
    if (mOneColor) {
      mQuads.resize(blocks);
      for (int y = 0; y + 1 < h; ++y)
        for (int x = 0; x + 1 < w; ++x) mQuads[size_t(y) * (w - 1) + x] = block(x, y, 24);
      mAlphaBytes.assign(kByteTexels, 0);
      for (size_t i = 0; i < mTexels.size() && i < kByteTexels; ++i) mAlphaBytes[i] = uint8_t(mTexels[i] >> 24);
    } else if (mGrey) {
      mGreyQuads.resize(blocks);
      for (int y = 0; y + 1 < h; ++y)
        for (int x = 0; x + 1 < w; ++x)
          mGreyQuads[size_t(y) * (w - 1) + x] = block(x, y, 24) | uint64_t(block(x, y, 0)) << 32;
    }
  }
  if (mOneColor) {
    gDraws.fetch_add(1, std::memory_order_relaxed);
    t->alphaQuads = mQuads.data();
    t->quadColor = mColor;
    if (w * h <= int(kByteTexels)) t->alphaBytes = mAlphaBytes.data();
  } else if (mGrey) {
    gGreyDraws.fetch_add(1, std::memory_order_relaxed);
    t->greyQuads = mGreyQuads.data();
  }
}
