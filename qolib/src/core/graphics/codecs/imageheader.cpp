#include "core/graphics/codecs/imageheader.h"

#include <cstring>

#include "core/files/tfile.h"
#include "core/graphics/codecs/filebytes.h"
#include "core/graphics/codecs/jpeg2000header.h"

namespace {

TImageHeader PngHeader(TFile* f, u32* w, u32* h) {
  static const u8 kSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  u8 head[24];
  if (!ReadFileAt(f, 0, head, 8) || memcmp(head, kSignature, 8) != 0) return TImageHeader::kNotImage;
  // The image header chunk comes first: its length, "IHDR", width and height.
  if (!ReadFileAt(f, 0, head, 24) || memcmp(head + 12, "IHDR", 4) != 0) return TImageHeader::kDamaged;
  *w = BigEndian32(head + 16);
  *h = BigEndian32(head + 20);
  return TImageHeader::kRead;
}

// The segments after the start-of-image marker, up to a start of frame (every coding
// process but the tables and colour-conversion markers C4, C8 and CC).
TImageHeader JpegHeader(TFile* f, u32* w, u32* h) {
  u8 head[9];
  if (!ReadFileAt(f, 0, head, 3) || head[0] != 0xFF || head[1] != 0xD8 || head[2] != 0xFF) return TImageHeader::kNotImage;
  u64 at = 2;
  for (;;) {
    if (!ReadFileAt(f, at, head, 2)) return TImageHeader::kDamaged;
    if (head[0] != 0xFF) return TImageHeader::kDamaged;
    if (head[1] == 0xFF) {  // fill byte
      ++at;
      continue;
    }
    const u8 marker = head[1];
    if (marker == 0xD8 || marker == 0xD9 || marker == 0xDA) return TImageHeader::kDamaged;  // no frame before
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {  // markers without a segment
      at += 2;
      continue;
    }
    if (!ReadFileAt(f, at, head, 9)) return TImageHeader::kDamaged;
    const u32 length = BigEndian16(head + 2);
    if (length < 2) return TImageHeader::kDamaged;
    if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
      *h = BigEndian16(head + 5);
      *w = BigEndian16(head + 7);
      return TImageHeader::kRead;
    }
    at += 2 + u64(length);
  }
}

TImageHeader Jpeg2000Header(TFile* f, u32* w, u32* h) {
  static const u8 kJp2Signature[12] = {0, 0, 0, 12, 'j', 'P', ' ', ' ', 0x0D, 0x0A, 0x87, 0x0A};
  static const u8 kCodeStreamSignature[4] = {0xFF, 0x4F, 0xFF, 0x51};
  u8 head[12];
  const bool jp2 = ReadFileAt(f, 0, head, 12) && memcmp(head, kJp2Signature, 12) == 0;
  if (!jp2 && !(ReadFileAt(f, 0, head, 4) && memcmp(head, kCodeStreamSignature, 4) == 0)) return TImageHeader::kNotImage;
  u64 width = 0, height = 0;
  if (!ReadJpeg2000Size(f, jp2, &width, &height)) return TImageHeader::kDamaged;
  // Sides past 32 bits are past any bound: kept as the largest.
  *w = width > 0xFFFFFFFFu ? 0xFFFFFFFFu : u32(width);
  *h = height > 0xFFFFFFFFu ? 0xFFFFFFFFu : u32(height);
  return TImageHeader::kRead;
}

}  // namespace

TImageHeader ReadImageHeader(const char* name, char kind, u32* width, u32* height) {
  *width = *height = 0;
  TFile f;
  if (!name || !f.Open(name, kFileReadBinary)) return TImageHeader::kMissing;
  return ReadImageHeader(&f, kind, width, height);
}

TImageHeader ReadImageHeader(TFile* file, char kind, u32* width, u32* height) {
  *width = *height = 0;
  switch (kind) {
    case 'p': return PngHeader(file, width, height);
    case 'j': return JpegHeader(file, width, height);
    case '2': return Jpeg2000Header(file, width, height);
    default: return TImageHeader::kNotImage;
  }
}
