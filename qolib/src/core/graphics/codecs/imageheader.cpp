#include "core/graphics/codecs/imageheader.h"

#include <cerrno>
#include <cstring>

#include "core/files/filemap.h"
#include "core/files/offsetreader.h"
#include "core/files/tfile.h"
#include "core/graphics/codecs/filebytes.h"
#include "core/graphics/codecs/jpeg2000header.h"

namespace {

TImageHeader Damaged(const char** damage, const char* what) {
  *damage = what;
  return TImageHeader::kDamaged;
}

TImageHeader PngHeader(TOffsetReader& f, u32* w, u32* h, const char** damage) {
  static const u8 kSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  const u8* head = f.At(0, 8);
  if (!head || memcmp(head, kSignature, 8) != 0) return TImageHeader::kNotImage;
  // The image header chunk comes first: its length, "IHDR", width and height.
  if (f.Length() < 24) return Damaged(damage, "the file ends inside its PNG image header");
  head = f.At(0, 24);
  if (!head) return Damaged(damage, kImageCutWhileRead);
  if (memcmp(head + 12, "IHDR", 4) != 0) return Damaged(damage, "its PNG file does not start with an image header");
  *w = BigEndian32(head + 16);
  *h = BigEndian32(head + 20);
  return TImageHeader::kRead;
}

// The segments after the start-of-image marker, up to a start of frame (every coding
// process but the tables and colour-conversion markers C4, C8 and CC). Metadata before
// the frame may run to any length the file holds: the walk steps over it a buffer at a
// time and ends at the file's end.
TImageHeader JpegHeader(TOffsetReader& f, u32* w, u32* h, const char** damage) {
  const u8* head = f.At(0, 3);
  if (!head || head[0] != 0xFF || head[1] != 0xD8 || head[2] != 0xFF) return TImageHeader::kNotImage;
  static const char kPastEnd[] = "a segment of its JPEG header runs past the file's end";
  const u64 length = f.Length();
  u64 at = 2;
  for (;;) {
    if (at + 2 > length) return Damaged(damage, "the file ends before its JPEG frame");
    head = f.At(at, 2);
    if (!head) return Damaged(damage, kImageCutWhileRead);
    if (head[0] != 0xFF) return Damaged(damage, "its JPEG header holds a byte that is no marker where a marker belongs");
    if (head[1] == 0xFF) {
      // Fill bytes: the last of a run starts the marker.
      at = f.SkipRun(at + 1, 0xFF, length) - 1;
      continue;
    }
    const u8 marker = head[1];
    if (marker == 0xDA) return Damaged(damage, "its JPEG scan starts before any frame");
    if (marker == 0xD8 || marker == 0xD9) return Damaged(damage, "its JPEG image ends or starts again before any frame");
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {  // markers without a segment
      at += 2;
      continue;
    }
    if (at + 4 > length) return Damaged(damage, kPastEnd);
    head = f.At(at, 4);
    if (!head) return Damaged(damage, kImageCutWhileRead);
    const u32 segment = BigEndian16(head + 2);
    if (segment < 2) return Damaged(damage, "a segment of its JPEG header gives a length below 2");
    if (at + 2 + segment > length) return Damaged(damage, kPastEnd);
    if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
      if (segment < 7) return Damaged(damage, "its JPEG frame is too short to hold the image size");
      head = f.At(at, 9);
      if (!head) return Damaged(damage, kImageCutWhileRead);
      *h = BigEndian16(head + 5);
      *w = BigEndian16(head + 7);
      return TImageHeader::kRead;
    }
    at += 2 + u64(segment);
  }
}

TImageHeader Jpeg2000Header(TOffsetReader& f, u32* w, u32* h, const char** damage) {
  static const u8 kJp2Signature[12] = {0, 0, 0, 12, 'j', 'P', ' ', ' ', 0x0D, 0x0A, 0x87, 0x0A};
  static const u8 kCodeStreamSignature[4] = {0xFF, 0x4F, 0xFF, 0x51};
  const u8* head = f.At(0, 12);
  const bool jp2 = head && memcmp(head, kJp2Signature, 12) == 0;
  if (!jp2 && !((head = f.At(0, 4)) && memcmp(head, kCodeStreamSignature, 4) == 0)) return TImageHeader::kNotImage;
  u64 width = 0, height = 0;
  const TImageHeader read = ReadJpeg2000Size(f, jp2, &width, &height, damage);
  if (read != TImageHeader::kRead) return read;
  // Sides past 32 bits are past any bound: kept as the largest.
  *w = width > 0xFFFFFFFFu ? 0xFFFFFFFFu : u32(width);
  *h = height > 0xFFFFFFFFu ? 0xFFFFFFFFu : u32(height);
  return TImageHeader::kRead;
}

}  // namespace

TImageHeader ImageOpenFailure(int error) {
  // No reason (a folder, not a file) or none left there: no image of that name.
  return error == 0 || error == ENOENT || error == ENOTDIR ? TImageHeader::kMissing : TImageHeader::kUnreadable;
}

TImageHeader ReadImageHeader(TFile* file, char kind, u32* width, u32* height, const char** damage) {
  *width = *height = 0;
  const char* unused = nullptr;
  if (!damage) damage = &unused;
  *damage = nullptr;
  if (!file || !file->IsOpen()) return TImageHeader::kMissing;
  TOffsetReader bytes(file);
  switch (kind) {
    case 'p': return PngHeader(bytes, width, height, damage);
    case 'j': return JpegHeader(bytes, width, height, damage);
    case '2': return Jpeg2000Header(bytes, width, height, damage);
    default: return TImageHeader::kNotImage;
  }
}

TImageHeader ReadImageHeader(const char* name, char kind, u32* width, u32* height, const char** damage) {
  *width = *height = 0;
  if (damage) *damage = nullptr;
  TFile f;
  if (!name) return TImageHeader::kMissing;
  errno = 0;
  if (!f.Open(name, kFileReadBinary)) {
    // A file the name space finds but the system would not open (its mode, say) is there:
    // the open's reason is kept in errno for the caller.
    const int reason = errno;
    if (!FileExists(name)) return TImageHeader::kMissing;
    errno = reason;
    return ImageOpenFailure(reason);
  }
  return ReadImageHeader(&f, kind, width, height, damage);
}
