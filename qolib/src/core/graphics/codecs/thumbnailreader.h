// Small pictures of images to choose among: an image is scaled down while it is read
// (a JPEG at the decoder's own reduced size, a PNG a row at a time), so its whole pixels
// are never held. Files are read by their real path with the C library, not through the
// engine's file map: thumbnails are made beside the window's thread.
#pragma once

#include <functional>
#include <vector>

#include "core/base/qotypes.h"

// The most pixels an image may declare for a thumbnail to be made of it. Every one of
// them is inflated or entropy-decoded even when little is kept: 4096 x 4096 reads in
// about a quarter of a second, the image bounds' 8192 x 8192 in over a second.
constexpr u64 kMaxThumbnailSourcePixels = 4096ull * 4096;

struct TThumbnail {
  u32 width = 0, height = 0;  // the thumbnail's size
  std::vector<u8> pixels;     // its rows: blue, green, red, alpha
  u64 rowsDecoded = 0;        // rows the decoder put out, at its reduced size for a JPEG
  u64 largestBuffer = 0;      // bytes of the largest buffer of pixels held while reading
};

enum class TThumbnailFit {
  kFits,
  kPastImageBounds,  // past what any image may be (its sides, maximagepixels)
  kPastThumbnailCap  // an image, but too many pixels to read for a thumbnail
};

// Whether an image of this size, as its header declares it, gets a thumbnail.
TThumbnailFit ThumbnailFitOf(u32 width, u32 height);

// Reads the image at path (kind 'p' PNG, 'j' JPEG) scaled to fit maxSide pixels a side
// (a smaller image keeps its size). False when it cannot be read or does not fit, or when
// goOn, asked before each row the decoder puts out, says to give the image up.
bool ReadImageThumbnail(const char* path, char kind, u32 maxSide, TThumbnail* out,
                        const std::function<bool()>& goOn = {});
