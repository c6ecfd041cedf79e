// The texels of a small texture in 2 x 2 blocks for the bilinear fast spans, when its
// colour channels make do with less than four bytes a texel. Soft particles are mostly
// such textures: one colour with their shape in the alpha (white dots), or grey, their
// colour fading with the alpha. A filtered pixel then reads one entry instead of four
// texels, and filters the alpha and one grey channel (or none) instead of four.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/ddraw/raster.h"

// Draws so far (in this process) that took the alpha blocks of a one-colour texture, and
// those that took the blocks of a grey one: benchmarks check their path.
uint64_t QoAlphaQuadDraws();
uint64_t QoGreyQuadDraws();

class TQoAlphaQuads {
 public:
  // Points the texture's alphaQuads (with quadColor) or greyQuads at its blocks, and
  // alphaRows (and greyRows) at its bytes when it is narrow or small, when the texture qualifies
  // and the draw has enough vertices to repay making them; clears them otherwise. The
  // blocks are kept while the texels stay the same, so a texture drawn again costs one
  // comparison of its texels.
  void Prepare(TQoRasterTexture* texture, uint32_t vertexCount);

 private:
  std::vector<uint32_t> mTexels;  // what the blocks were made from, rows packed
  int mWidth = 0, mHeight = 0;
  bool mOneColor = false, mGrey = false;
  std::vector<uint32_t> mQuads;
  std::vector<uint64_t> mGreyQuads;
  std::vector<uint8_t> mAlphaRows, mGreyRows;
  uint32_t mColor = 0;
};
