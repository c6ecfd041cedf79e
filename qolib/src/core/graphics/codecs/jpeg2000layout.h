// What the layout a JPEG 2000 code stream declares costs its decoder: the decoder sets up
// a table for every tile, precinct and code-block of every component and resolution
// before it reads a sample, so a layout of many small parts costs more than its samples.
// A layout is refused only where it would cost more than kMaxJpeg2000LayoutCost times
// the same image in the encoder's default layout (one tile, code-blocks of 64 x 64, one
// precinct a resolution), in time or in memory.
#pragma once

#include <vector>

#include "core/base/qotypes.h"

constexpr u32 kMaxJpeg2000Components = 4;
constexpr u32 kMaxJpeg2000Levels = 32;
// The bound, against the default layout of the same image.
constexpr u64 kMaxJpeg2000LayoutCost = 2;

// One component's coding style: decomposition levels, code-block sides as log2, and
// the precinct sides of each resolution as log2 (15 without precincts).
struct TJpeg2000Style {
  u32 levels = 5;
  u32 blockWidth = 6, blockHeight = 6;
  u8 precinctWidth[kMaxJpeg2000Levels + 1], precinctHeight[kMaxJpeg2000Levels + 1];
  TJpeg2000Style();
};

// The image and tile grid of the image header, with each component's subsampling.
struct TJpeg2000Grid {
  u64 x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  u64 tileX0 = 0, tileY0 = 0, tileWidth = 0, tileHeight = 0;
  u32 components = 0;
  u32 dx[kMaxJpeg2000Components] = {1, 1, 1, 1}, dy[kMaxJpeg2000Components] = {1, 1, 1, 1};
  u64 Columns() const;
  u64 Rows() const;
};

// A tile whose tile-part header gives coding styles of its own.
struct TJpeg2000TileStyle {
  u64 tile;
  TJpeg2000Style styles[kMaxJpeg2000Components];
};

// What decoding the layout sets up, in units of one sample's decode: the time over every
// tile, and the memory it holds at once (the decoder's tables are those of one tile at a
// time, beside every tile's coding parameters and the whole image's samples).
struct TJpeg2000Cost {
  u64 time = 0, memory = 0;
};

TJpeg2000Cost Jpeg2000LayoutCost(const TJpeg2000Grid& grid, const TJpeg2000Style* styles,
                                 const std::vector<TJpeg2000TileStyle>& tileStyles);
// The tiles alone, without their parts: a lower bound of the layout's cost.
TJpeg2000Cost Jpeg2000TileGridCost(const TJpeg2000Grid& grid);
// The same image in the default layout.
TJpeg2000Cost Jpeg2000DefaultCost(const TJpeg2000Grid& grid);
// Within kMaxJpeg2000LayoutCost times the default in both.
bool IsJpeg2000LayoutAffordable(const TJpeg2000Cost& cost, const TJpeg2000Cost& defaults);
