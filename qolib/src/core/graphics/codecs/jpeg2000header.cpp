#include "core/graphics/codecs/jpeg2000header.h"

#include "core/base/log.h"
#include "core/files/tfile.h"
#include "core/graphics/codecs/imagesize.h"

namespace {

constexpr u32 kMaxComponents = 4;  // blue, green, red and alpha are all a texture takes
constexpr u32 kMaxLevels = 32;
// A tile part is at least its start-of-tile segment (12 bytes) and start-of-data marker.
constexpr u64 kMinTilePartBytes = 14;
constexpr u64 kMaxTiles = 65535;  // tile indices are 16 bits
// The decoder sets every declared tile up from the main header, whether the tile holds
// data or not: some 12 KB and a few tenths of a millisecond each, and as much again to
// decode an empty one. Any file may declare this many tiles (a 512-pixel grid over the
// largest image); past that, each tile must come with kCodeStreamBytesPerTile bytes of
// code stream, so the decoder's work stays in proportion to the file: 1 MB, 1024 tiles.
constexpr u64 kTilesAnyFileMayDeclare = 256;
constexpr u64 kCodeStreamBytesPerTile = 1024;
// The decoder takes every declared sample through the inverse wavelet and level shift,
// whether the file coded anything for it or not: tens of nanoseconds and some 5 bytes
// each. Any file may declare this many samples (1024 x 1024 with alpha); past that, the
// file must hold a byte for every kSamplesPerFileByte of them (lossy coding at 0.75 bits
// a pixel), so 1 MB declares at most 32 million, about a second and 200 MB.
constexpr u64 kSamplesAnyFileMayDeclare = 4ull << 20;
constexpr u64 kSamplesPerFileByte = 32;

constexpr u16 kMarkerSoc = 0xFF4F, kMarkerSiz = 0xFF51, kMarkerCod = 0xFF52, kMarkerCoc = 0xFF53,
              kMarkerSot = 0xFF90;

u32 Get16(const u8* p) { return (u32(p[0]) << 8) | p[1]; }
u32 Get32(const u8* p) { return (Get16(p) << 16) | Get16(p + 2); }
u64 CeilDiv(u64 a, u64 b) { return (a + b - 1) / b; }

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

  // Tiles: the grid covers the image from its origin, which lies in the first tile.
  if (tileW == 0 || tileH == 0 || tileX0 > x0 || tileY0 > y0 || tileX0 + tileW <= x0 || tileY0 + tileH <= y0)
    return Refuse("tile grid damaged");
  const u64 tiles = CeilDiv(xEnd - tileX0, tileW) * CeilDiv(yEnd - tileY0, tileH);
  const u64 tilesHeld = length / kCodeStreamBytesPerTile;
  const u64 tilesAllowed = tilesHeld > kTilesAnyFileMayDeclare ? tilesHeld : kTilesAnyFileMayDeclare;
  if (tiles > kMaxTiles || tiles * kMinTilePartBytes > length || tiles > tilesAllowed) {
    LogPrintf("ReadJpeg2000Image: %llu tiles refused: a code stream of %llu bytes may declare %llu",
              (unsigned long long)tiles, (unsigned long long)length, (unsigned long long)tilesAllowed);
    return false;
  }

  // Every component's samples, subsampled ones on their own grid.
  u8 comp[3 * kMaxComponents];
  if (!ReadAt(f, start + sizeof siz, comp, i32(3 * components))) return Refuse("image header damaged");
  u64 samples = 0;
  for (u32 i = 0; i < components; ++i) {
    const u64 dx = comp[3 * i + 1], dy = comp[3 * i + 2];
    if (dx == 0 || dy == 0) return Refuse("component sampling damaged");
    samples += (CeilDiv(xEnd, dx) - CeilDiv(x0, dx)) * (CeilDiv(yEnd, dy) - CeilDiv(y0, dy));
  }
  const u64 fileBytes = u64(f->Length());
  if (!ImageFitsItsData(samples, fileBytes) ||
      (samples > kSamplesAnyFileMayDeclare && samples > fileBytes * kSamplesPerFileByte)) {
    LogPrintf("ReadJpeg2000Image: image size %llux%llu refused: %d bytes cannot hold it", (unsigned long long)w,
              (unsigned long long)h, f->Length());
    return false;
  }

  // The rest of the main header, up to the first tile part: decomposition levels.
  u64 at = start + 4 + headerLength;
  const u64 end = start + length;
  for (;;) {
    u8 segment[10] = {};
    if (at + 4 > end || !ReadAt(f, at, segment, 4)) return Refuse("main header cut short");
    const u32 marker = Get16(segment), segmentLength = Get16(segment + 2);
    if (marker == kMarkerSot) return true;
    if ((marker & 0xFF00) != 0xFF00 || segmentLength < 2) return Refuse("main header damaged");
    u32 levelsAt = 0;  // offset of the levels byte in the segment, 0: none
    if (marker == kMarkerCod) levelsAt = 9;
    if (marker == kMarkerCoc) levelsAt = 6;  // after a one-byte component index (fewer than 257)
    if (levelsAt) {
      if (levelsAt >= 2 + segmentLength || !ReadAt(f, at, segment, i32(levelsAt + 1)))
        return Refuse("coding style damaged");
      if (segment[levelsAt] > kMaxLevels) return Refuse("decomposition levels refused");
    }
    at += 2 + u64(segmentLength);
  }
}
