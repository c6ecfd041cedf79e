/*
 * Draws the arrow from a formula, encodes it as a PNG and enters it as a memory file.
 * EnsureSystemCursorFile takes the bytes from GetSystemCursorPng, whose first call runs
 * EncodeCursor. That asks ArrowPixel for each pixel, compresses the rows with zlib and wraps them
 * in PNG chunks.
 */
#include "win/shell/systemcursor.h"

#include <zlib.h>

#include <string>

#include "core/files/filemap.h"
#include "core/files/memoryfile.h"

const char* const kSystemCursorFileName = "__systemcursor__.png";

namespace {

// Most significant byte first, as PNG wants its numbers: 32 becomes 0, 0, 0, 32.
void PutBigEndian32(std::vector<u8>& out, u32 value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<u8>(value >> shift));
}

void PutChunk(std::vector<u8>& out, const char type[4], const std::vector<u8>& data) {
  PutBigEndian32(out, static_cast<u32>(data.size()));
  // An offset, not a pointer, because the inserts below may move the buffer. The checksum covers
  // the type and the data but not the length.
  const size_t typeAt = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  const uLong crc = crc32(0L, out.data() + typeAt, static_cast<uInt>(out.size() - typeAt));
  PutBigEndian32(out, static_cast<u32>(crc));
}

// 0 clear, 1 black outline, 2 white fill: an arrow with its tip (the hot spot) at (0, 0).
u8 ArrowPixel(i32 x, i32 y) {
  // The head: row y covers x from 0 to y. Row 5 has outline at 0 and 5 and white from 1 to 4; row
  // 16 is all outline.
  if (y < 17) {
    if (x > y) return 0;
    const bool edge = x == 0 || x == y || y == 16;
    return edge ? 1 : 2;
  }
  // The tail: a slanted bar below the arrow head.
  const i32 left = 3 + (y - 17) / 2;
  // Four pixels wide, moving right by one every two rows: row 17 covers x 3 to 6, row 26 covers 7
  // to 10.
  if (y > 26 || x < left || x > left + 3) return 0;
  return (x == left || x == left + 3 || y == 26) ? 1 : 2;
}

std::vector<u8> EncodeCursor() {
  const i32 side = kSystemCursorSize;
  std::vector<u8> raw;
  // Four bytes a pixel and one filter byte a row: 32 * 129 = 4128 bytes.
  raw.reserve(static_cast<size_t>(side * (side * 4 + 1)));
  for (i32 y = 0; y < side; ++y) {
    raw.push_back(0);  // filter: none
    for (i32 x = 0; x < side; ++x) {
      const u8 kind = ArrowPixel(x, y);
      const u8 grey = kind == 2 ? 255 : 0;
      raw.insert(raw.end(), {grey, grey, grey, static_cast<u8>(kind ? 255 : 0)});
    }
  }
  uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
  std::vector<u8> packed(packedSize);
  // On success packedSize goes from the upper bound to the true length, hence the resize below.
  if (compress2(packed.data(), &packedSize, raw.data(), static_cast<uLong>(raw.size()), 9) != Z_OK) return {};
  packed.resize(packedSize);

  std::vector<u8> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<u8> header;
  PutBigEndian32(header, static_cast<u32>(side));
  PutBigEndian32(header, static_cast<u32>(side));
  header.insert(header.end(), {8, 6, 0, 0, 0});  // 8 bits, RGBA, deflate, no filter set, no interlace
  PutChunk(png, "IHDR", header);
  PutChunk(png, "IDAT", packed);
  PutChunk(png, "IEND", {});
  return png;
}

}  // namespace

const std::vector<u8>& GetSystemCursorPng() {
  static const std::vector<u8> png = EncodeCursor();
  return png;
}

void EnsureSystemCursorFile() {
  if (FileExists(kSystemCursorFileName)) return;
  const std::vector<u8>& png = GetSystemCursorPng();
  // The static vector never changes after it is built, so this pointer stays valid for the rest of
  // the process.
  RegisterMemoryFile(kSystemCursorFileName, png.data(), static_cast<u32>(png.size()));
}
