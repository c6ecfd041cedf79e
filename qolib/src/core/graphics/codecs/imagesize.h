// Size rules shared by the image readers: the buffer they deliver, and the sanity limits
// checked before any pixel buffer is allocated.
#pragma once

#include "core/base/qotypes.h"

// Largest image side any reader accepts. The renderer refuses sides above 1024 unless a
// texture is "slow"; this cap only keeps a lying header from asking for gigabytes.
constexpr u32 kMaxImageSide = 8192;
// The setting giving the most pixels (width x height) an image may declare; a larger one
// is refused before anything is allocated for it. Only a whole decimal number counts;
// anything else keeps the default (one 256 MB buffer: 8192 x 8192).
constexpr const char* kSettingMaxImagePixels = "maximagepixels";
constexpr u64 kDefaultMaxImagePixels = 64ull * 1024 * 1024;
// Pixels a JPEG may declare per byte of its file. Huffman coding spends bits on every
// block, so no genuine JPEG passes about 512 even for a flat grey image; a few hundred
// bytes that declare millions of pixels hold next to nothing. (JPEG 2000 can code a flat
// image in next to nothing, so its files are bounded by what decoding them costs instead.)
constexpr u64 kMaxSamplesPerFileByte = 1024;

// The pixel bound: the setting, read where an image is decoded so a change applies to
// the next image.
u64 MaxImagePixels();
// This thread's MaxImagePixels from now on (0: the setting again).
void SetThreadImagePixelLimit(u64 pixels);

// While one lives, the readers on this thread accept only an image of the size its
// header had as it was checked and counted: a file that changed since declares another,
// and is refused before anything is allocated for it.
class TExpectedImageSize {
 public:
  TExpectedImageSize(u32 width, u32 height);
  ~TExpectedImageSize();
  TExpectedImageSize(const TExpectedImageSize&) = delete;
  TExpectedImageSize& operator=(const TExpectedImageSize&) = delete;
  // Whether an image was refused for its size meanwhile; *width and *height: what it declared.
  bool Refused(u32* width, u32* height) const;
};

// Every reader calls this as it starts decoding an image's data (after its header).
void NoteImageDecode();

// The smallest power of two (1, 2, 4, ...) not below the larger of w and h.
u32 SquareSide(u32 w, u32 h);

// True when a w x h image fits the limits. A decoded buffer has rows of R pixels and C
// rows, R and C the smallest powers of two not below w and h, so it never holds more than
// four times the pixels the image declares; *rowPixels and *bytes receive R and the
// buffer size for bytesPerPixel-byte pixels. Zero sides are refused.
bool CheckImageSize(u64 w, u64 h, u32 bytesPerPixel, u32* rowPixels, u64* bytes);

// True when a JPEG of fileBytes bytes may declare that many pixels (see above).
bool ImageFitsItsData(u64 samples, u64 fileBytes);

// The number of rows of a decoded buffer for an image h rows high (C above).
u32 ImageBufferRows(u32 h);

// malloc of a decoded buffer (rows of rowPixels pixels, ImageBufferRows(h) rows) with the
// part outside the w x h image zeroed (the image area is left for the decoder to write);
// null when out of memory.
u8* AllocImageBuffer(u32 rowPixels, u32 bytesPerPixel, u32 w, u32 h);
