// The alpha of a small texture of one colour, in 2 x 2 blocks for the bilinear fast
// spans. Soft particles are mostly such textures (white, their shape in the alpha); their
// colour channels filter to themselves, so a pixel needs one read of its block's four
// alphas instead of four texels.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/ddraw/raster.h"

// Draws so far (in this process) that took the alpha blocks: benchmarks check their path.
uint64_t QoAlphaQuadDraws();

class TQoAlphaQuads {
 public:
  // Points the texture's alphaQuads at its blocks (and sets quadColor) when the texture
  // qualifies and the draw has enough vertices to repay making them; clears it otherwise.
  // The blocks are kept while the texels stay the same, so a texture drawn again costs
  // one comparison of its texels.
  void Prepare(TQoRasterTexture* texture, uint32_t vertexCount);

 private:
  std::vector<uint32_t> mTexels;  // what the blocks were made from, rows packed
  int mWidth = 0, mHeight = 0;
  bool mOneColor = false;
  std::vector<uint32_t> mQuads;
  uint32_t mColor = 0;
};
