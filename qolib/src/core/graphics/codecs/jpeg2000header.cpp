#include "core/graphics/codecs/jpeg2000header.h"

#include <algorithm>
#include <vector>

#include "core/base/log.h"
#include "core/files/offsetreader.h"
#include "core/files/tfile.h"
#include "core/graphics/codecs/filebytes.h"
#include "core/graphics/codecs/imagesize.h"
#include "core/graphics/codecs/jpeg2000layout.h"

namespace {

// A tile part is at least its start-of-tile segment (12 bytes) and start-of-data marker.
constexpr u64 kMinTilePartBytes = 14;
constexpr u64 kMaxTiles = 65535;  // tile indices are 16 bits
// Code-block sides are coded as log2 - 2, at most 1024 wide or high and 4096 samples.
constexpr u32 kMaxCodeBlockExponent = 8;

constexpr u16 kMarkerSoc = 0xFF4F, kMarkerSiz = 0xFF51, kMarkerCod = 0xFF52, kMarkerCoc = 0xFF53,
              kMarkerSot = 0xFF90, kMarkerSod = 0xFF93, kMarkerEoc = 0xFFD9;

// Where the code stream starts and how long it is: a JP2 file's code-stream box, after
// however many boxes the file holds before it. Null, or what is wrong with the file.
const char* FindCodeStream(TOffsetReader& f, bool jp2, u64* start, u64* length) {
  static const char kPastEnd[] = "a box of the JP2 file runs past the file's end";
  const u64 fileLength = f.Length();
  if (!jp2) {
    *start = 0;
    *length = fileLength;
    return nullptr;
  }
  u64 at = 0;
  for (;;) {
    if (at >= fileLength) return "the JP2 file ends before its code-stream box";
    if (fileLength - at < 8) return kPastEnd;
    const u8* head = f.At(at, 8);
    if (!head) return kImageCutWhileRead;
    const u32 type = BigEndian32(head + 4);
    u64 boxLength = BigEndian32(head), headLength = 8;
    if (boxLength == 1) {
      if (fileLength - at < 16) return kPastEnd;
      const u8* extended = f.At(at + 8, 8);
      if (!extended) return kImageCutWhileRead;
      boxLength = (u64(BigEndian32(extended)) << 32) | BigEndian32(extended + 4);
      headLength = 16;
    } else if (boxLength == 0) {
      boxLength = fileLength - at;  // the last box runs to the end
    }
    if (boxLength < headLength) return "a box of the JP2 file gives a length shorter than its own header";
    if (boxLength > fileLength - at) return kPastEnd;
    if (type == 0x6A703263u) {  // "jp2c"
      *start = at + headLength;
      *length = boxLength - headLength;
      return nullptr;
    }
    at += boxLength;
  }
}

// The code stream's image header (SIZ) in `siz`, of which `n` bytes are wanted: null, or
// what is wrong.
const char* ReadImageHeaderSegment(TOffsetReader& f, u64 start, u64 length, u8* siz, u32 n) {
  if (length < n) return "its JPEG 2000 code stream ends inside its image header";
  if (!f.Copy(start, siz, n)) return kImageCutWhileRead;
  if (BigEndian16(siz) != kMarkerSoc || BigEndian16(siz + 2) != kMarkerSiz)
    return "its JPEG 2000 code stream does not start with an image header";
  return nullptr;
}

bool Refuse(const char* reason) {
  LogPrintf("ReadJpeg2000Image: %s", reason);
  return false;
}

bool RefuseLayout(u64 tileW, u64 tileH, const TJpeg2000Cost& cost, const TJpeg2000Cost& defaults) {
  LogPrintf("ReadJpeg2000Image: layout refused (tiles of %llux%llu): %.1f times the time and %.1f times the memory "
            "of one tile of 64x64 code-blocks",
            (unsigned long long)tileW, (unsigned long long)tileH, double(cost.time) / double(defaults.time),
            double(cost.memory) / double(defaults.memory));
  return false;
}

// The coding styles a header's segments give: a COD for every component, a COC for
// one, a COC taking precedence over a COD of the same header.
struct THeaderStyles {
  bool cod = false;
  TJpeg2000Style codStyle;
  bool coc[kMaxJpeg2000Components] = {};
  TJpeg2000Style cocStyles[kMaxJpeg2000Components];
  bool Any() const { return cod || coc[0] || coc[1] || coc[2] || coc[3]; }
  // Applies these styles over those of the enclosing header.
  void ApplyTo(TJpeg2000Style* styles, u32 components) const {
    for (u32 c = 0; c < components; ++c) {
      if (cod) styles[c] = codStyle;
      if (coc[c]) styles[c] = cocStyles[c];
    }
  }
};

// A coding style segment (COD or COC, in the main or a tile-part header) at `at`.
bool ReadCodingStyle(TOffsetReader& f, u64 at, u32 marker, u32 segmentLength, u32 components, THeaderStyles* styles) {
  // COD: style at 4, levels at 9; COC: a one-byte component index (fewer than 257), style
  // at 5, levels at 6. Code-block width and height follow the levels, then the style of
  // the passes, the filter and, with style bit 0, one precinct size a resolution.
  const u32 styleAt = marker == kMarkerCod ? 4 : 5, levelsAt = marker == kMarkerCod ? 9 : 6;
  const u32 segmentEnd = 2 + segmentLength;
  u8 s[64];
  if (levelsAt + 5 > segmentEnd || !f.Copy(at, s, levelsAt + 5)) return Refuse("coding style damaged");
  const u32 levels = s[levelsAt];
  if (levels > kMaxJpeg2000Levels) return Refuse("decomposition levels refused");
  const u32 xcb = s[levelsAt + 1], ycb = s[levelsAt + 2];
  if (xcb > kMaxCodeBlockExponent || ycb > kMaxCodeBlockExponent || xcb + ycb > kMaxCodeBlockExponent)
    return Refuse("code-block size damaged");
  const bool precincts = s[styleAt] & 1;
  const u32 precinctsAt = levelsAt + 5;
  if (precincts && (precinctsAt + levels + 1 > segmentEnd ||
                    !f.Copy(at + precinctsAt, s + precinctsAt, levels + 1)))
    return Refuse("coding style damaged");
  TJpeg2000Style style;
  style.levels = levels;
  style.blockWidth = xcb + 2;
  style.blockHeight = ycb + 2;
  for (u32 r = 0; precincts && r <= levels; ++r) {
    style.precinctWidth[r] = s[precinctsAt + r] & 0xF;
    style.precinctHeight[r] = s[precinctsAt + r] >> 4;
  }
  if (marker == kMarkerCod) {
    styles->cod = true;
    styles->codStyle = style;
    return true;
  }
  const u32 component = s[4];
  if (component >= components) return Refuse("coding style damaged");
  styles->coc[component] = true;
  styles->cocStyles[component] = style;
  return true;
}

// The marker segments of a header from `at` up to the marker `last` (not read past
// `end`): coding styles are read. *stop receives where `last` starts.
bool ReadHeaderSegments(TOffsetReader& f, u64 at, u64 end, u32 last, u32 components, THeaderStyles* styles,
                        u64* stop) {
  for (;;) {
    u8 segment[4];
    if (at + 2 > end || !f.Copy(at, segment, 2)) return Refuse("header cut short");
    const u32 marker = BigEndian16(segment);
    if (marker == last) {
      *stop = at;
      return true;
    }
    if (at + 4 > end || !f.Copy(at, segment, 4)) return Refuse("header cut short");
    const u32 segmentLength = BigEndian16(segment + 2);
    if ((marker & 0xFF00) != 0xFF00 || segmentLength < 2) return Refuse("header damaged");
    if ((marker == kMarkerCod || marker == kMarkerCoc) &&
        !ReadCodingStyle(f, at, marker, segmentLength, components, styles))
      return false;
    at += 2 + u64(segmentLength);
  }
}

// The tile parts from the first at `at` on: each tile-part header's coding styles are
// read, and every tile of the grid must have a part. The decoder sets every declared
// tile up, and decodes it, whether the file holds anything for it or not.
bool ReadTileParts(TOffsetReader& f, u64 at, u64 end, u64 tiles, const TJpeg2000Style* mainStyles, u32 components,
                   std::vector<TJpeg2000TileStyle>* tileStyles) {
  std::vector<bool> held(tiles, false);
  std::vector<i64> styled(tiles, -1);
  u64 heldCount = 0;
  for (;;) {
    u8 sot[12];
    if (!f.Copy(at, sot, 2) || BigEndian16(sot) != kMarkerSot) break;  // the end, or what follows it
    if (at + sizeof sot > end || !f.Copy(at, sot, sizeof sot) || BigEndian16(sot + 2) != 10)
      return Refuse("tile part damaged");
    const u64 tile = BigEndian16(sot + 4), partLength = BigEndian32(sot + 6);
    // A length of 0: this part runs to the end of the code stream.
    const u64 partEnd = partLength ? at + partLength : end;
    if (tile >= tiles || (partLength && partLength < kMinTilePartBytes) || partEnd > end)
      return Refuse("tile part damaged");
    u64 sod = 0;
    THeaderStyles own;
    if (!ReadHeaderSegments(f, at + sizeof sot, partEnd, kMarkerSod, components, &own, &sod)) return false;
    if (own.Any()) {
      // A later part's styles apply over the earlier ones': one entry a tile.
      if (styled[tile] < 0) {
        styled[tile] = i64(tileStyles->size());
        TJpeg2000TileStyle t;
        t.tile = tile;
        std::copy(mainStyles, mainStyles + components, t.styles);
        tileStyles->push_back(t);
      }
      own.ApplyTo((*tileStyles)[size_t(styled[tile])].styles, components);
    }
    if (!held[tile]) {
      held[tile] = true;
      ++heldCount;
    }
    if (!partLength) break;
    at = partEnd;
    u8 next[2];
    if (at + 2 > end || !f.Copy(at, next, 2) || BigEndian16(next) == kMarkerEoc) break;
  }
  if (heldCount < tiles) {
    LogPrintf("ReadJpeg2000Image: %llu of %llu tiles hold no data: refused", (unsigned long long)(tiles - heldCount),
              (unsigned long long)tiles);
    return false;
  }
  return true;
}

}  // namespace

TImageHeader ReadJpeg2000Size(TOffsetReader& f, bool jp2, u64* width, u64* height, const char** damage) {
  u64 start = 0, length = 0;
  u8 siz[24];
  *damage = FindCodeStream(f, jp2, &start, &length);
  if (!*damage) *damage = ReadImageHeaderSegment(f, start, length, siz, sizeof siz);
  if (*damage) return TImageHeader::kDamaged;
  const u64 xEnd = BigEndian32(siz + 8), yEnd = BigEndian32(siz + 12), x0 = BigEndian32(siz + 16), y0 = BigEndian32(siz + 20);
  *width = xEnd > x0 ? xEnd - x0 : 0;
  *height = yEnd > y0 ? yEnd - y0 : 0;
  return TImageHeader::kRead;
}

bool CheckJpeg2000Header(TFile* file, bool jp2) {
  TOffsetReader f(file);
  u64 start = 0, length = 0;
  u8 siz[42];
  const char* damage = FindCodeStream(f, jp2, &start, &length);
  if (!damage) damage = ReadImageHeaderSegment(f, start, length, siz, sizeof siz);
  if (damage) return Refuse(damage);
  const u32 headerLength = BigEndian16(siz + 4);
  const u64 xEnd = BigEndian32(siz + 8), yEnd = BigEndian32(siz + 12), x0 = BigEndian32(siz + 16), y0 = BigEndian32(siz + 20);
  const u64 tileW = BigEndian32(siz + 24), tileH = BigEndian32(siz + 28), tileX0 = BigEndian32(siz + 32), tileY0 = BigEndian32(siz + 36);
  const u32 components = BigEndian16(siz + 40);
  if (headerLength != 38 + 3 * components) return Refuse("image header damaged");
  const u64 w = xEnd > x0 ? xEnd - x0 : 0, h = yEnd > y0 ? yEnd - y0 : 0;
  if (!CheckImageSize(w, h, 4, nullptr, nullptr)) {
    LogPrintf("ReadJpeg2000Image: image size %llux%llu refused", (unsigned long long)w, (unsigned long long)h);
    return false;
  }
  if (components == 0 || components > kMaxJpeg2000Components) return Refuse("component count refused");
  u8 comp[3 * kMaxJpeg2000Components];
  if (!f.Copy(start + sizeof siz, comp, 3 * components)) return Refuse("image header damaged");
  TJpeg2000Grid grid;
  grid.x0 = x0;
  grid.y0 = y0;
  grid.x1 = xEnd;
  grid.y1 = yEnd;
  grid.tileX0 = tileX0;
  grid.tileY0 = tileY0;
  grid.tileWidth = tileW;
  grid.tileHeight = tileH;
  grid.components = components;
  for (u32 i = 0; i < components; ++i) {
    if (comp[3 * i + 1] == 0 || comp[3 * i + 2] == 0) return Refuse("component sampling damaged");
    grid.dx[i] = comp[3 * i + 1];
    grid.dy[i] = comp[3 * i + 2];
  }

  // Tiles: the grid covers the image from its origin, which lies in the first tile.
  if (tileW == 0 || tileH == 0 || tileX0 > x0 || tileY0 > y0 || tileX0 + tileW <= x0 || tileY0 + tileH <= y0)
    return Refuse("tile grid damaged");
  const u64 tiles = grid.Columns() * grid.Rows();
  if (tiles > kMaxTiles) return Refuse("tile grid damaged");
  const TJpeg2000Cost defaults = Jpeg2000DefaultCost(grid);
  // The tiles alone, before their parts are counted: a grid of tiny tiles is refused
  // without going through it.
  const TJpeg2000Cost tilesOnly = Jpeg2000TileGridCost(grid);
  if (!IsJpeg2000LayoutAffordable(tilesOnly, defaults)) return RefuseLayout(tileW, tileH, tilesOnly, defaults);

  const u64 end = start + length;
  u64 firstTilePart = 0;
  THeaderStyles mainHeader;
  if (!ReadHeaderSegments(f, start + 4 + headerLength, end, kMarkerSot, components, &mainHeader, &firstTilePart))
    return false;
  TJpeg2000Style styles[kMaxJpeg2000Components];
  mainHeader.ApplyTo(styles, components);
  std::vector<TJpeg2000TileStyle> tileStyles;
  if (!ReadTileParts(f, firstTilePart, end, tiles, styles, components, &tileStyles)) return false;
  const TJpeg2000Cost cost = Jpeg2000LayoutCost(grid, styles, tileStyles);
  if (!IsJpeg2000LayoutAffordable(cost, defaults)) return RefuseLayout(tileW, tileH, cost, defaults);
  return true;
}
