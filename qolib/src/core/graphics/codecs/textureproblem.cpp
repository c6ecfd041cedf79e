#include "core/graphics/codecs/textureproblem.h"

#include "core/files/filemap.h"
#include "core/graphics/codecs/imagesize.h"
#include "core/graphics/codecs/textureimage.h"

namespace {

TTextureFailure gLastFailure;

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
    case TTextureProblem::kDamaged: return "damaged (" + file + " cannot be decoded)";
    case TTextureProblem::kNoMemory: return "not enough memory for its " + size;
    case TTextureProblem::kNoVideoMemory:
      return "not enough video memory for its " + size + " (the other textures hold what the display can take)";
  }
  return TStr();
}

TStr DescribeTextureFailure(const TTextureFailure& failure, const TStr& requested) {
  const TStr reason = DescribeTextureProblem(failure);
  if (failure.problem != TTextureProblem::kTooLargeForPlain) return reason;
  return reason + ": ask for it as \"" + requested + (requested.FindChar('?') >= 0 ? "&slow" : "?slow") + "\"";
}
