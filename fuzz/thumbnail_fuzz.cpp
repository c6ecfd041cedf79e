// The Image Selector's thumbnails: the header read and the placeholder decision made from
// it, then the scaled read of the file as a PNG and as a JPEG. The first byte picks the
// thumbnail's side (fixed sides, or one that makes the JPEG decoder reduce by 8, 4, 2 or
// not at all); the rest is the file. A thumbnail has the side asked for and a buffer of
// exactly its pixels; a refusal leaves nothing of a thumbnail behind; no read holds more
// memory than its declared size allows.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <jpeglib.h>
#include <png.h>
#include <sanitizer/allocator_interface.h>

#include "core/graphics/codecs/imageheader.h"
#include "core/graphics/codecs/imagesize.h"
#include "core/graphics/codecs/jpegglue.h"
#include "core/graphics/codecs/thumbnailreader.h"
#include "fuzzsupport.h"
#include "imageshapes.h"

namespace {

// Bytes held by the heap now, and the most since the last reset.
u64 gLive = 0, gPeak = 0;

void NoteMalloc(const volatile void*, size_t size) {
  gLive += size;
  if (gLive > gPeak) gPeak = gLive;
}

void NoteFree(const volatile void* p) {
  if (p && __sanitizer_get_ownership(const_cast<const void*>(p)))
    gLive -= __sanitizer_get_allocated_size(const_cast<const void*>(p));
}

[[noreturn]] void Broken(const char* what, char kind, u32 side) {
  fprintf(stderr, "thumbnail reader (%c, side %u): %s\n", kind, side, what);
  abort();
}

// The side the choice asks for, for an image whose larger side is larger.
u32 SideOf(unsigned choice, u32 larger) {
  static const u32 kFixed[] = {1, 2, 3, 7, 150, 299, 300, 301};
  if (choice < 8) return kFixed[choice];
  const u32 reduction = 8 >> (choice & 3);  // the decoder's 1/8, 1/4, 1/2 and whole size
  const u32 exact = (std::min(larger, kMaxImageSide) + reduction - 1) / reduction;
  return choice < 12 ? exact : exact + 1;  // that reduction, or one past it (the next one down)
}

TThumbnailFit CheckedFit(u32 w, u32 h) {
  const TThumbnailFit fit = ThumbnailFitOf(w, h);
  if (fit == TThumbnailFit::kFits && (w == 0 || h == 0 || w > kMaxImageSide || h > kMaxImageSide ||
                                      u64(w) * h > kMaxThumbnailSourcePixels))
    Broken("an image past the bounds fits", '-', 0);
  if (fit == TThumbnailFit::kPastThumbnailCap && u64(w) * h <= kMaxThumbnailSourcePixels)
    Broken("an image within the cap is past it", '-', 0);
  return fit;
}

// Reads the file as kind at side and checks the result against the header's w x h.
void ReadAndCheck(const std::string& path, char kind, u32 side, TImageHeader header, u32 w, u32 h) {
  const bool declared = header == TImageHeader::kRead;
  const TThumbnailFit fit = declared ? CheckedFit(w, h) : TThumbnailFit::kPastImageBounds;
  // What a read may hold: the thumbnail, the decoder's working memory and, for a JPEG of
  // several scans, every block's coefficients (two bytes a sample, four components at
  // most, padded to whole blocks of the largest sampling).
  const u64 sourceW = fit == TThumbnailFit::kFits ? w : 4096, sourceH = fit == TThumbnailFit::kFits ? h : 4096;
  const u64 thumbnailBytes = std::min<u64>(sourceW, side) * std::min<u64>(sourceH, side) * 4;
  const u64 ceiling = thumbnailBytes + 8 * (sourceW + 32) * (sourceH + 32) + kJpegWorkingMemory + (1u << 20);

  TThumbnail t;
  gPeak = gLive;
  const u64 before = gLive;
  const bool ok = ReadImageThumbnail(path.c_str(), kind, side, &t);
  if (gPeak - before > ceiling) {
    fprintf(stderr, "%llu bytes held for a %u x %u image (ceiling %llu)\n", (unsigned long long)(gPeak - before), w, h,
            (unsigned long long)ceiling);
    Broken("memory past the ceiling", kind, side);
  }
  if (!ok) {
    if (t.width || t.height || !t.pixels.empty() || t.rowsDecoded || t.largestBuffer)
      Broken("a refusal left part of a thumbnail", kind, side);
    return;
  }
  if (t.pixels.size() != size_t(t.width) * t.height * 4) Broken("buffer is not width x height x 4", kind, side);
  if (t.width < 1 || t.height < 1 || t.width > side || t.height > side) Broken("past the side asked for", kind, side);
  if (t.rowsDecoded == 0 || t.largestBuffer < u64(t.width) * 4) Broken("no rows decoded", kind, side);
  // A file whose header the page cannot read gets no thumbnail job: the reader, which
  // passes over stray bytes between segments as the library does, may read it all the same.
  if (!declared) {
    if (t.rowsDecoded > kMaxImageSide || t.largestBuffer > u64(kMaxImageSide) * 4) Broken("past the image bounds", kind, side);
    return;
  }
  // The placeholder decision and the reader agree: nothing is read that the page shows as
  // too large, or at a size other than its caption's.
  if (fit != TThumbnailFit::kFits) Broken("read an image the page shows as too large", kind, side);
  const u32 larger = w > h ? w : h, smaller = w > h ? h : w;
  const u32 tLarger = t.width > t.height ? t.width : t.height, tSmaller = t.width > t.height ? t.height : t.width;
  if ((w > h && t.width < t.height) || (h > w && t.height < t.width)) Broken("turned on its side", kind, side);
  if (tLarger != (larger < side ? larger : side)) Broken("larger side is not the one asked for", kind, side);
  // The smaller side in proportion (a JPEG's from the decoder's rounded reduced size).
  const double exact = larger <= side ? smaller : double(smaller) * side / larger;
  if (tSmaller > exact + 2 || tSmaller + 2 < exact) Broken("smaller side out of proportion", kind, side);
  if (t.rowsDecoded > h) Broken("rows decoded past the image's", kind, side);
  if (t.largestBuffer > u64(w) * 4) Broken("row buffer larger than a row", kind, side);
}

// Genuine files from the libraries' encoders, and a few shaped to be refused.
std::vector<std::string> Seeds() {
  std::vector<u8> rgb(64 * 64 * 4);
  for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = u8(i * 13 + i / 64);
  const std::string jpeg = CompressJpeg(rgb.data(), 17, 9, 3, JCS_RGB, 80);
  std::string huge = CompressJpeg(rgb.data(), 8, 8, 3, JCS_RGB, 80);
  if (const size_t sof = huge.find("\xFF\xC0"); sof != std::string::npos)
    for (size_t at : {sof + 5, sof + 7}) huge[at] = 0x10, huge[at + 1] = 0;  // claims 4096 x 4096
  std::string palette;
  for (int i = 0; i < 3 * 256; ++i) palette += char(i * 7);
  const std::string shortPalette = PngChunk("PLTE", palette.substr(0, 6));
  const struct {
    unsigned choice;
    std::string file;
  } seeds[] = {
      {0, jpeg},
      {8, CompressJpeg(rgb.data(), 64, 40, 3, JCS_RGB, 90)},
      {13, CompressJpeg(rgb.data(), 33, 5, 1, JCS_GRAYSCALE, 70)},
      {10, CompressJpeg(rgb.data(), 40, 24, 3, JCS_RGB, 75, true)},
      {3, CompressJpeg(rgb.data(), 9, 9, 4, JCS_CMYK, 80)},
      {2, CompressJpeg(rgb.data(), 1, 1, 3, JCS_RGB, 80)},
      {6, jpeg.substr(0, jpeg.size() / 2)},
      {9, huge},
      {4, ProgressiveJpegOfScans(16, 120)},
      {1, PatternPng(5, 3, 8, PNG_COLOR_TYPE_RGB_ALPHA, false)},
      {11, PatternPng(9, 7, 16, PNG_COLOR_TYPE_RGB, true)},
      {7, PatternPng(13, 2, 1, PNG_COLOR_TYPE_GRAY, false)},
      {14, PatternPng(3, 11, 16, PNG_COLOR_TYPE_GRAY_ALPHA, true)},
      {5, PatternPng(7, 5, 8, PNG_COLOR_TYPE_PALETTE, false, PngChunk("PLTE", palette))},
      {12, PatternPng(7, 5, 8, PNG_COLOR_TYPE_PALETTE, false, shortPalette)},
      {15, PatternPng(11, 6, 4, PNG_COLOR_TYPE_PALETTE, true, shortPalette + PngChunk("tRNS", "\x10\x80"))},
      {0, PatternPng(50, 1, 8, PNG_COLOR_TYPE_RGB, true)},
      {9, FlatPng(64, 8, true, 100)},
      {6, FlatPng(4097, 1, false, 1000).substr(0, 200)},
  };
  std::vector<std::string> out;
  for (const auto& s : seeds) out.push_back(std::string(1, char(s.choice)) + s.file);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FuzzFolder();
  WriteSeeds(Seeds());
  __sanitizer_install_malloc_and_free_hooks(NoteMalloc, NoteFree);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const TFuzzInput in = SplitChoice(data, size, 16);
  // The page reads the header through the engine's names, the thumbnail by the real path.
  const std::string path = WriteFuzzFile("user/image", in.mRest);
  for (const char kind : {'p', 'j'}) {
    u32 w = 0, h = 0;
    const TImageHeader header = ReadImageHeader("user:image", kind, &w, &h);
    if (header == TImageHeader::kMissing) Broken("the header of a file there is missing", kind, 0);
    const u32 larger = header == TImageHeader::kRead ? (w > h ? w : h) : 64;
    ReadAndCheck(path, kind, SideOf(in.mChoice, larger), header, w, h);
  }
  return 0;
}
