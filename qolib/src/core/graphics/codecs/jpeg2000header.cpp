#include "core/graphics/codecs/jpeg2000header.h"

#include <vector>

#include "core/base/log.h"
#include "core/files/tfile.h"
#include "core/graphics/codecs/imagesize.h"

namespace {

constexpr u32 kMaxComponents = 4;  // blue, green, red and alpha are all a texture takes
constexpr u32 kMaxLevels = 32;
// A tile part is at least its start-of-tile segment (12 bytes) and start-of-data marker.
constexpr u64 kMinTilePartBytes = 14;
constexpr u64 kMaxTiles = 65535;  // tile indices are 16 bits
// Code-block sides are coded as log2 - 2, at most 1024 wide or high and 4096 samples.
constexpr u32 kMaxCodeBlockExponent = 8;

constexpr u16 kMarkerSoc = 0xFF4F, kMarkerSiz = 0xFF51, kMarkerCod = 0xFF52, kMarkerCoc = 0xFF53,
              kMarkerSot = 0xFF90, kMarkerSod = 0xFF93, kMarkerEoc = 0xFFD9;

u32 Get16(const u8* p) { return (u32(p[0]) << 8) | p[1]; }
u32 Get32(const u8* p) { return (Get16(p) << 16) | Get16(p + 2); }
u64 CeilDiv(u64 a, u64 b) { return (a + b - 1) / b; }
i32 Min(i32 a, i32 b) { return a < b ? a : b; }

bool ReadAt(TFile* f, u64 at, u8* buffer, i32 n) {
  if (at + u64(n) > u64(f->Length())) return false;
  f->Seek(i32(at), kSeekStart);
  return f->Read(buffer, n) == n;
}

// Where the code stream starts and how long it is: a JP2 file's code-stream box.
bool FindCodeStream(TFile* f, bool jp2, u64* start, u64* length) {
  const u64 fileLength = u64(f->Length());
  if (!jp2) {
    *start = 0;
    *length = fileLength;
    return true;
  }
  u64 at = 0;
  u8 head[16];
  while (ReadAt(f, at, head, 8)) {
    u64 boxLength = Get32(head), headLength = 8;
    if (boxLength == 1) {
      if (!ReadAt(f, at + 8, head + 8, 8)) return false;
      boxLength = (u64(Get32(head + 8)) << 32) | Get32(head + 12);
      headLength = 16;
    } else if (boxLength == 0) {
      boxLength = fileLength - at;  // the last box runs to the end
    }
    if (boxLength < headLength || boxLength > fileLength - at) return false;
    if (Get32(head + 4) == 0x6A703263u) {  // "jp2c"
      *start = at + headLength;
      *length = boxLength - headLength;
      return true;
    }
    at += boxLength;
  }
  return false;
}

bool Refuse(const char* reason) {
  LogPrintf("ReadJpeg2000Image: %s", reason);
  return false;
}

// A coding style segment (COD or COC, in the main or a tile-part header) at `at`: its
// decomposition levels, and its code-blocks at every resolution, where a precinct
// smaller than the code-block makes the blocks smaller.
bool CheckCodingStyle(TFile* f, u64 at, u32 marker, u32 segmentLength) {
  // COD: style at 4, levels at 9; COC: a one-byte component index (fewer than 257), style
  // at 5, levels at 6. Code-block width and height follow the levels, then the style of
  // the passes, the filter and, with style bit 0, one precinct size a resolution.
  const u32 styleAt = marker == kMarkerCod ? 4 : 5, levelsAt = marker == kMarkerCod ? 9 : 6;
  const u32 segmentEnd = 2 + segmentLength;
  u8 s[64];
  if (levelsAt + 5 > segmentEnd || !ReadAt(f, at, s, i32(levelsAt + 5))) return Refuse("coding style damaged");
  const u32 levels = s[levelsAt];
  if (levels > kMaxLevels) return Refuse("decomposition levels refused");
  const u32 xcb = s[levelsAt + 1], ycb = s[levelsAt + 2];
  if (xcb > kMaxCodeBlockExponent || ycb > kMaxCodeBlockExponent || xcb + ycb > kMaxCodeBlockExponent)
    return Refuse("code-block size damaged");
  const bool precincts = s[styleAt] & 1;
  const u32 precinctsAt = levelsAt + 5;
  if (precincts && (precinctsAt + levels + 1 > segmentEnd ||
                    !ReadAt(f, at + precinctsAt, s + precinctsAt, i32(levels + 1))))
    return Refuse("coding style damaged");
  for (u32 r = 0; r <= levels; ++r) {
    const i32 ppx = precincts ? s[precinctsAt + r] & 0xF : 15, ppy = precincts ? s[precinctsAt + r] >> 4 : 15;
    // Past the lowest resolution a precinct's code-blocks sit in bands of half its size.
    const i32 w = Min(i32(xcb) + 2, r ? ppx - 1 : ppx), h = Min(i32(ycb) + 2, r ? ppy - 1 : ppy);
    if (w + h < kMinJpeg2000CodeBlockLog2) {
      LogPrintf("ReadJpeg2000Image: code-blocks of %dx%d samples refused", w < 0 ? 0 : 1 << w, h < 0 ? 0 : 1 << h);
      return false;
    }
  }
  return true;
}

// The marker segments of a header from `at` up to the marker `last` (not read past
// `end`): coding styles are checked. *stop receives where `last` starts.
bool CheckHeaderSegments(TFile* f, u64 at, u64 end, u32 last, u64* stop) {
  for (;;) {
    u8 segment[4];
    if (at + 2 > end || !ReadAt(f, at, segment, 2)) return Refuse("header cut short");
    const u32 marker = Get16(segment);
    if (marker == last) {
      *stop = at;
      return true;
    }
    if (at + 4 > end || !ReadAt(f, at, segment, 4)) return Refuse("header cut short");
    const u32 segmentLength = Get16(segment + 2);
    if ((marker & 0xFF00) != 0xFF00 || segmentLength < 2) return Refuse("header damaged");
    if ((marker == kMarkerCod || marker == kMarkerCoc) && !CheckCodingStyle(f, at, marker, segmentLength))
      return false;
    at += 2 + u64(segmentLength);
  }
}

// The tile parts from the first at `at` on: each tile-part header is checked, and every
// tile of the grid must have a part. The decoder sets every declared tile up, and decodes
// it, whether the file holds anything for it or not.
bool CheckTileParts(TFile* f, u64 at, u64 end, u64 tiles) {
  std::vector<bool> held(tiles, false);
  u64 heldCount = 0;
  for (;;) {
    u8 sot[12];
    if (!ReadAt(f, at, sot, 2) || Get16(sot) != kMarkerSot) break;  // the end, or what follows it
    if (at + sizeof sot > end || !ReadAt(f, at, sot, sizeof sot) || Get16(sot + 2) != 10)
      return Refuse("tile part damaged");
    const u64 tile = Get16(sot + 4), partLength = Get32(sot + 6);
    // A length of 0: this part runs to the end of the code stream.
    const u64 partEnd = partLength ? at + partLength : end;
    if (tile >= tiles || (partLength && partLength < kMinTilePartBytes) || partEnd > end)
      return Refuse("tile part damaged");
    u64 sod = 0;
    if (!CheckHeaderSegments(f, at + sizeof sot, partEnd, kMarkerSod, &sod)) return false;
    if (!held[tile]) {
      held[tile] = true;
      ++heldCount;
    }
    if (!partLength) break;
    at = partEnd;
    u8 next[2];
    if (at + 2 > end || !ReadAt(f, at, next, 2) || Get16(next) == kMarkerEoc) break;
  }
  if (heldCount < tiles) {
    LogPrintf("ReadJpeg2000Image: %llu of %llu tiles hold no data: refused", (unsigned long long)(tiles - heldCount),
              (unsigned long long)tiles);
    return false;
  }
  return true;
}

}  // namespace

bool CheckJpeg2000Header(TFile* f, bool jp2) {
  u64 start = 0, length = 0;
  if (!FindCodeStream(f, jp2, &start, &length)) return Refuse("no code stream");
  u8 siz[42];
  if (length < sizeof siz || !ReadAt(f, start, siz, sizeof siz) || Get16(siz) != kMarkerSoc ||
      Get16(siz + 2) != kMarkerSiz)
    return Refuse("no image header");
  const u32 headerLength = Get16(siz + 4);
  const u64 xEnd = Get32(siz + 8), yEnd = Get32(siz + 12), x0 = Get32(siz + 16), y0 = Get32(siz + 20);
  const u64 tileW = Get32(siz + 24), tileH = Get32(siz + 28), tileX0 = Get32(siz + 32), tileY0 = Get32(siz + 36);
  const u32 components = Get16(siz + 40);
  if (headerLength != 38 + 3 * components) return Refuse("image header damaged");
  const u64 w = xEnd > x0 ? xEnd - x0 : 0, h = yEnd > y0 ? yEnd - y0 : 0;
  if (!CheckImageSize(w, h, 4, nullptr, nullptr)) {
    LogPrintf("ReadJpeg2000Image: image size %llux%llu refused", (unsigned long long)w, (unsigned long long)h);
    return false;
  }
  if (components == 0 || components > kMaxComponents) return Refuse("component count refused");
  u8 comp[3 * kMaxComponents];
  if (!ReadAt(f, start + sizeof siz, comp, i32(3 * components))) return Refuse("image header damaged");
  for (u32 i = 0; i < components; ++i)
    if (comp[3 * i + 1] == 0 || comp[3 * i + 2] == 0) return Refuse("component sampling damaged");

  // Tiles: the grid covers the image from its origin, which lies in the first tile.
  if (tileW == 0 || tileH == 0 || tileX0 > x0 || tileY0 > y0 || tileX0 + tileW <= x0 || tileY0 + tileH <= y0)
    return Refuse("tile grid damaged");
  const u64 columns = CeilDiv(xEnd - tileX0, tileW), rows = CeilDiv(yEnd - tileY0, tileH);
  if ((columns > 1 && tileW < kMinJpeg2000TileSide) || (rows > 1 && tileH < kMinJpeg2000TileSide)) {
    LogPrintf("ReadJpeg2000Image: tiles of %llux%llu pixels refused", (unsigned long long)tileW,
              (unsigned long long)tileH);
    return false;
  }
  const u64 tiles = columns * rows;
  if (tiles > kMaxTiles) return Refuse("tile grid damaged");

  const u64 end = start + length;
  u64 firstTilePart = 0;
  return CheckHeaderSegments(f, start + 4 + headerLength, end, kMarkerSot, &firstTilePart) &&
         CheckTileParts(f, firstTilePart, end, tiles);
}
