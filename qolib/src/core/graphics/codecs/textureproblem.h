// Why a texture did not load. A getter gives only an empty texture; the reason of the
// last load that failed is kept here, as the platform keeps its last error, for the
// caller that tells the user.
#pragma once

#include "core/base/qotypes.h"
#include "core/base/tstr.h"

enum class TTextureProblem {
  kNone,
  kNotFound,           // no file of that name (nor with any image extension)
  kNotImage,           // a file, but not an image the engine decodes
  kTooLargeForPlain,   // larger than a texture not asked for as slow may be
  kTooLargeForDevice,  // larger than any image may be (its sides or its pixels)
  kDamaged,            // an image header, but the image cannot be decoded
  kNoMemory,           // its pixels do not fit under the scripts' memory ceiling
  kNoVideoMemory,      // its surface does not fit in what the device keeps for the scripts' textures
  kPackChanged,        // the pack holding it changed on disk since it was mapped
  kChangedOnDisk,      // its file now declares another size than the header checked as it loaded
};

struct TTextureFailure {
  TTextureProblem problem = TTextureProblem::kNone;
  TStr file;                  // the file (or mask) that failed, without options
  u32 width = 0, height = 0;  // its size, when it was too large or declares another
  // For want of video memory: what its surface needs, and the room there was.
  u64 videoBytes = 0, videoRoom = 0;
  // For a damaged header: what is wrong with it, a static text ("a segment of its JPEG
  // header runs past the file's end"), when the header walk found it.
  const char* damage = nullptr;
};

// The failure of the last texture load (kNone after one that succeeded).
const TTextureFailure& GetTextureFailure();
void SetTextureFailure(const TTextureFailure& failure);

// How the reason of a texture whose pack changed on disk begins: the editor says those
// again as it runs every layer, as the pack may be whole by then.
constexpr char kPackChangedReason[] = "the pack changed on disk";

// The reason for the user, after "name: ": "too large for a plain texture (4096 x 4096
// pixels, at most 1024 a side)" and the like, files named as the user knows them.
TStr DescribeTextureProblem(const TTextureFailure& failure);
