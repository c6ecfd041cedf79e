#include "core/graphics/codecs/textureproblem.h"

#include "core/files/filemap.h"
#include "core/graphics/codecs/imagesize.h"
#include "core/graphics/codecs/textureimage.h"

namespace {

TTextureFailure gLastFailure;

// Bytes as KB below a megabyte, else MB; a need rounds up and a room down, so the two
// never read as equal when one does not fit in the other.
TStr Amount(u64 bytes, bool up) {
  const u64 unit = bytes < (u64(1) << 20) ? 1024 : u64(1) << 20;
  return TStr::Format("%llu %s", (unsigned long long)((bytes + (up ? unit - 1 : 0)) / unit), unit == 1024 ? "KB" : "MB");
}

}  // namespace

const TTextureFailure& GetTextureFailure() { return gLastFailure; }

void SetTextureFailure(const TTextureFailure& failure) { gLastFailure = failure; }

TStr DescribeTextureProblem(const TTextureFailure& failure) {
  const TStr size = TStr::Format("%u x %u pixels", failure.width, failure.height);
  const TStr file = ShownFileName(failure.file);
  switch (failure.problem) {
    case TTextureProblem::kNone: return TStr("loaded");
    case TTextureProblem::kNotFound: return "not found (" + file + ")";
    case TTextureProblem::kNotImage:
      return "not an image (" + file + " is no PNG, JPEG or JPEG 2000 file the engine decodes)";
    case TTextureProblem::kTooLargeForPlain:
      return "too large for a plain texture (" + size + TStr::Format(", at most %u a side)", kMaxTextureSide);
    case TTextureProblem::kTooLargeForDevice:
      return "too large for the device (" + size +
             TStr::Format(", at most %u a side and %llu pixels in all)", kMaxImageSide,
                          (unsigned long long)MaxImagePixels());
    case TTextureProblem::kDamaged:
      if (failure.damage) return "damaged (" + file + ": " + failure.damage + ")";
      return "damaged (" + file + " cannot be decoded)";
    case TTextureProblem::kNoMemory: return "not enough memory for its " + size;
    case TTextureProblem::kPackChanged: {
      const TStr pack = ShownFileName(GetFileSource(failure.file));
      if (pack.IsEmpty() || pack == TStr("filesystem") || pack == TStr("memoryfile"))
        return TStr(kPackChangedReason) + " (" + file + " is no longer what the pack held as it was opened)";
      return TStr(kPackChangedReason) + " (" + pack + "): " + file + " is no longer what it held as it was opened";
    }
    case TTextureProblem::kChangedOnDisk:
      return "changed on disk (" + file + " now declares " + size + ", not the size read as it loaded)";
    case TTextureProblem::kNoVideoMemory:
      // The room may be gone to other textures, or the texture may need more than the
      // display ever keeps for textures: the numbers tell which.
      return "not enough video memory for its " + size + " (its surface needs " +
             Amount(failure.videoBytes, true) + "; the display has " + Amount(failure.videoRoom, false) +
             " left for textures)";
  }
  return TStr();
}
