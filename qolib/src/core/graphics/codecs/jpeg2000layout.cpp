#include "core/graphics/codecs/jpeg2000layout.h"

#include <algorithm>
#include <iterator>

namespace {

// What the decoder spends on each part, in units of one sample. Time: a code-block's
// set-up and passes cost about 24 samples (code-blocks of 4 x 4 take 2.5 times the
// time of 64 x 64 ones), a precinct's packet headers about 8, a tile's set-up 256.
// Memory: a code-block's tables about 480 bytes and a precinct's tag trees 128, for
// the tile being decoded; every tile's coding parameters about 4 KB and 2 KB a
// component for the whole decode; 4 bytes a sample and a pixel of the result; and 1 MB
// whatever the image (the stream's buffer and the decoder's own set-up), which small
// images with small parts at their lowest resolutions stay well within.
constexpr u64 kTimeBlock = 24, kTimePrecinct = 8, kTimeTile = 256;
constexpr u64 kMemoryBlock = 120, kMemoryPrecinct = 32, kMemoryTile = 1024, kMemoryTileComponent = 512;
constexpr u64 kMemoryFixed = 1 << 18;
constexpr u32 kNoPrecincts = 15;

u64 CeilDiv(u64 a, u64 b) { return (a + b - 1) / b; }
u64 CeilShift(u64 a, u32 n) { return n >= 64 ? (a ? 1 : 0) : (a + (u64(1) << n) - 1) >> n; }
i64 CeilShiftSigned(i64 a, u32 n) { return a >= 0 ? i64(CeilShift(u64(a), n)) : -i64(u64(-a) >> n); }

// How many parts of 2^size cover [a, b) on a grid from 0.
u64 Parts(i64 a, i64 b, u32 size) {
  if (b <= a) return 0;
  const i64 first = a >= 0 ? a >> size : -CeilShiftSigned(-a, size);
  return u64(CeilShiftSigned(b, size) - first);
}

// One axis of the tile grid: the range of each tile, in image samples.
struct TTileRange {
  u64 begin, end;
};

std::vector<TTileRange> AxisTiles(u64 origin, u64 side, u64 from, u64 to, u64 first, u64 last) {
  std::vector<TTileRange> tiles;
  for (u64 t = first; t < last; ++t) tiles.push_back({std::max(origin + t * side, from), std::min(origin + (t + 1) * side, to)});
  return tiles;
}

// Sum and largest over the tiles of one axis.
struct TAxisCount {
  u64 sum = 0, largest = 0;
  void Add(u64 n) {
    sum += n;
    largest = std::max(largest, n);
  }
};

struct TPartCounts {
  u64 blocks = 0, precincts = 0, peakBlocks = 0, peakPrecincts = 0;
};

// Code-blocks and precincts of one component over the tiles given on each axis. The
// counts along x and along y are independent, so a grid's total is a product of sums.
void CountComponent(const std::vector<TTileRange>& columns, const std::vector<TTileRange>& rows, u32 dx, u32 dy,
                    const TJpeg2000Style& style, TPartCounts* counts) {
  const u32 levels = std::min(style.levels, kMaxJpeg2000Levels);
  for (u32 r = 0; r <= levels; ++r) {
    const u32 n = levels - r;
    const u32 ppx = style.precinctWidth[r], ppy = style.precinctHeight[r];
    // Past the lowest resolution a precinct's code-blocks sit in bands of half its size.
    const u32 cbw = std::min<u32>(style.blockWidth, r ? (ppx ? ppx - 1 : 0) : ppx);
    const u32 cbh = std::min<u32>(style.blockHeight, r ? (ppy ? ppy - 1 : 0) : ppy);
    // One axis: precincts of the resolution, and code-blocks of its bands (one low band
    // at the lowest resolution; else a low and a high one on each axis).
    auto axis = [&](const std::vector<TTileRange>& tiles, u32 d, u32 pp, u32 cb, TAxisCount* precincts,
                    TAxisCount* low, TAxisCount* high) {
      for (const TTileRange& t : tiles) {
        const u64 c0 = CeilDiv(t.begin, d), c1 = CeilDiv(t.end, d);
        precincts->Add(Parts(i64(CeilShift(c0, n)), i64(CeilShift(c1, n)), pp));
        if (r == 0) {
          low->Add(Parts(i64(CeilShift(c0, n)), i64(CeilShift(c1, n)), cb));
        } else {
          const u32 nb = n + 1;
          low->Add(Parts(i64(CeilShift(c0, nb)), i64(CeilShift(c1, nb)), cb));
          const i64 half = i64(1) << (nb - 1);
          high->Add(Parts(CeilShiftSigned(i64(c0) - half, nb), CeilShiftSigned(i64(c1) - half, nb), cb));
        }
      }
    };
    TAxisCount px, py, lx, ly, hx, hy;
    axis(columns, dx, ppx, cbw, &px, &lx, &hx);
    axis(rows, dy, ppy, cbh, &py, &ly, &hy);
    counts->precincts += px.sum * py.sum;
    counts->peakPrecincts += px.largest * py.largest;
    if (r == 0) {
      counts->blocks += lx.sum * ly.sum;
      counts->peakBlocks += lx.largest * ly.largest;
    } else {
      counts->blocks += hx.sum * ly.sum + lx.sum * hy.sum + hx.sum * hy.sum;
      counts->peakBlocks += hx.largest * ly.largest + lx.largest * hy.largest + hx.largest * hy.largest;
    }
  }
}

TPartCounts CountParts(const TJpeg2000Grid& grid, const TJpeg2000Style* styles, u64 column0, u64 column1, u64 row0,
                       u64 row1) {
  const auto columns = AxisTiles(grid.tileX0, grid.tileWidth, grid.x0, grid.x1, column0, column1);
  const auto rows = AxisTiles(grid.tileY0, grid.tileHeight, grid.y0, grid.y1, row0, row1);
  TPartCounts counts;
  for (u32 c = 0; c < grid.components && c < kMaxJpeg2000Components; ++c)
    CountComponent(columns, rows, grid.dx[c], grid.dy[c], styles[c], &counts);
  return counts;
}

u64 Samples(const TJpeg2000Grid& grid) {
  u64 samples = 0;
  for (u32 c = 0; c < grid.components && c < kMaxJpeg2000Components; ++c)
    samples += (CeilDiv(grid.x1, grid.dx[c]) - CeilDiv(grid.x0, grid.dx[c])) *
               (CeilDiv(grid.y1, grid.dy[c]) - CeilDiv(grid.y0, grid.dy[c]));
  return samples;
}

TJpeg2000Cost Cost(const TJpeg2000Grid& grid, const TPartCounts& counts, u64 tiles) {
  const u64 samples = Samples(grid), pixels = (grid.x1 - grid.x0) * (grid.y1 - grid.y0);
  TJpeg2000Cost cost;
  cost.time = samples + kTimeBlock * counts.blocks + kTimePrecinct * counts.precincts + kTimeTile * tiles;
  cost.memory = kMemoryFixed + pixels + samples + kMemoryBlock * counts.peakBlocks + kMemoryPrecinct * counts.peakPrecincts +
                tiles * (kMemoryTile + kMemoryTileComponent * grid.components);
  return cost;
}

}  // namespace

TJpeg2000Style::TJpeg2000Style() {
  std::fill(std::begin(precinctWidth), std::end(precinctWidth), u8(kNoPrecincts));
  std::fill(std::begin(precinctHeight), std::end(precinctHeight), u8(kNoPrecincts));
}

u64 TJpeg2000Grid::Columns() const { return CeilDiv(x1 - tileX0, tileWidth); }
u64 TJpeg2000Grid::Rows() const { return CeilDiv(y1 - tileY0, tileHeight); }

TJpeg2000Cost Jpeg2000LayoutCost(const TJpeg2000Grid& grid, const TJpeg2000Style* styles,
                                 const std::vector<TJpeg2000TileStyle>& tileStyles) {
  const u64 columns = grid.Columns(), rows = grid.Rows();
  TPartCounts counts = CountParts(grid, styles, 0, columns, 0, rows);
  // A tile with styles of its own: its parts in place of those the main styles gave it.
  for (const TJpeg2000TileStyle& t : tileStyles) {
    const u64 column = t.tile % columns, row = t.tile / columns;
    const TPartCounts own = CountParts(grid, t.styles, column, column + 1, row, row + 1);
    const TPartCounts main = CountParts(grid, styles, column, column + 1, row, row + 1);
    counts.blocks = counts.blocks - main.blocks + own.blocks;
    counts.precincts = counts.precincts - main.precincts + own.precincts;
    counts.peakBlocks = std::max(counts.peakBlocks, own.peakBlocks);
    counts.peakPrecincts = std::max(counts.peakPrecincts, own.peakPrecincts);
  }
  return Cost(grid, counts, columns * rows);
}

TJpeg2000Cost Jpeg2000TileGridCost(const TJpeg2000Grid& grid) {
  return Cost(grid, TPartCounts(), grid.Columns() * grid.Rows());
}

TJpeg2000Cost Jpeg2000DefaultCost(const TJpeg2000Grid& grid) {
  TJpeg2000Grid one = grid;
  one.tileX0 = grid.x0;
  one.tileY0 = grid.y0;
  one.tileWidth = grid.x1 - grid.x0;
  one.tileHeight = grid.y1 - grid.y0;
  // The encoder's six resolutions, fewer where the image is smaller than their levels.
  const u64 smallest = std::min(one.tileWidth, one.tileHeight);
  TJpeg2000Style styles[kMaxJpeg2000Components];
  for (TJpeg2000Style& s : styles) {
    s.levels = 0;
    while (s.levels < 5 && (u64(1) << (s.levels + 1)) <= smallest) ++s.levels;
  }
  return Cost(one, CountParts(one, styles, 0, 1, 0, 1), 1);
}

bool IsJpeg2000LayoutAffordable(const TJpeg2000Cost& cost, const TJpeg2000Cost& defaults) {
  return cost.time <= kMaxJpeg2000LayoutCost * defaults.time && cost.memory <= kMaxJpeg2000LayoutCost * defaults.memory;
}
