// The ".anm" reader: four chunks ("ANIM", "IMGN", "FRMS", optional "SCRP"), little-endian.
// The whole file is read first and every count and length is checked against the bytes
// actually there, so a damaged file fails instead of reading past its end.
#include <cstring>

#include "core/base/log.h"
#include "core/files/tfile.h"
#include "core/graphics/animation.h"

// An animation file is a few kilobytes; this only bounds what a damaged one can cost.
static const i32 kAnmMaxFileBytes = 64 * 1024 * 1024;

namespace {

class TAnmReader {
 public:
  TAnmReader(const u8* data, size_t size) : mData(data), mSize(size) {}
  size_t Left() const { return mSize - mPos; }
  bool AtEnd() const { return mPos == mSize; }

  bool Tag(const char* tag) {
    if (Left() < 4 || memcmp(mData + mPos, tag, 4) != 0) return false;
    mPos += 4;
    return true;
  }
  bool U32(u32* v) {
    if (Left() < 4) return false;
    const u8* p = mData + mPos;
    *v = p[0] | (p[1] << 8) | (p[2] << 16) | ((u32)p[3] << 24);
    mPos += 4;
    return true;
  }
  bool I32(i32* v) {
    u32 u;
    if (!U32(&u)) return false;
    *v = (i32)u;
    return true;
  }
  // A coordinate or size, refused outside the sane range.
  bool Coord(i32* v) { return I32(v) && *v >= -kAnimMaxCoordinate && *v <= kAnimMaxCoordinate; }
  bool F32(f32* v) {
    u32 u;
    if (!U32(&u)) return false;
    memcpy(v, &u, 4);
    return true;
  }
  // i32 count, then that many bytes; a count of 0 or less is the empty string.
  bool String(TStr* s) {
    i32 n;
    if (!I32(&n)) return false;
    if (n <= 0) {
      *s = TStr();
      return true;
    }
    if ((size_t)n > Left()) return false;
    *s = TStr((const char*)mData + mPos, n);
    mPos += (size_t)n;
    return true;
  }

 private:
  const u8* mData;
  size_t mSize;
  size_t mPos = 0;
};

// Smallest frame record: six i32, six f32, an empty name and an anchor count.
const size_t kAnmMinFrameBytes = 6 * 4 + 6 * 4 + 4 + 4;
// Smallest anchor: x, y and an empty name.
const size_t kAnmMinAnchorBytes = 12;

}  // namespace

static bool ReadFrame(TAnmReader& r, i32 version, TAnimFrame* f) {
  if (!r.Coord(&f->mRegX) || !r.Coord(&f->mRegY) || !r.Coord(&f->mX) || !r.Coord(&f->mY) ||
      !r.Coord(&f->mW) || !r.Coord(&f->mH))
    return false;
  if (version > 1 && !r.F32(&f->mAlpha)) return false;
  for (f32& t : f->mTransform)
    if (!r.F32(&t)) return false;
  i32 anchors;
  if (!r.String(&f->mName) || !r.I32(&anchors)) return false;
  if (anchors < 0 || (size_t)anchors > r.Left() / kAnmMinAnchorBytes) return false;
  f->mAnchors.resize((size_t)anchors);
  for (TAnimAnchor& a : f->mAnchors)
    if (!r.Coord(&a.mX) || !r.Coord(&a.mY) || !r.String(&a.mName)) return false;
  return true;
}

static bool ParseAnm(TAnmReader& r, TAnimation* a) {
  u32 header;
  i32 version;
  if (!r.Tag("ANIM") || !r.U32(&header) || !r.I32(&version) || !r.String(&a->mName) || !r.String(&a->mSource))
    return false;
  if (!r.Tag("IMGN") || !r.Coord(&a->mRegX) || !r.Coord(&a->mRegY) || !r.Coord(&a->mWidth) ||
      !r.Coord(&a->mHeight))
    return false;
  if (version == 1) {
    f32 unused;
    for (int i = 0; i < 4; ++i)
      if (!r.F32(&unused)) return false;
  }
  if (!r.String(&a->mImage) || !r.String(&a->mMask)) return false;

  i32 count;
  if (!r.Tag("FRMS") || !r.I32(&count)) return false;
  a->mFrames.clear();
  a->mFrameCount = count;
  if (count > 0) {
    if ((size_t)count > r.Left() / kAnmMinFrameBytes) return false;
    a->mFrames.resize((size_t)count);
    a->mLargestWidth = a->mLargestHeight = 0;
    for (TAnimFrame& f : a->mFrames) {
      if (!ReadFrame(r, version, &f)) return false;
      if (f.mW > a->mLargestWidth) a->mLargestWidth = f.mW;
      if (f.mH > a->mLargestHeight) a->mLargestHeight = f.mH;
    }
  }
  if (r.Tag("SCRP")) return r.String(&a->mScript);
  a->mScript = TAnimation::MakeDefaultScript(count);
  return true;
}

bool TAnimation::LoadAnm(TStr file) {
  TFile f;
  if (!f.Open(file, kFileReadBinary)) return false;
  i32 length = f.Length();
  if (length < 0 || length > kAnmMaxFileBytes) {
    LogPrintf("Animation %s is damaged", mFile.CStr());
    return false;
  }
  std::vector<u8> data((size_t)length);
  if (length > 0 && f.Read(data.data(), length) != length) return false;
  f.Close();
  // Parse into a copy: a damaged file leaves this record as it was.
  TAnimation parsed(*this);
  TAnmReader r(data.data(), data.size());
  if (!ParseAnm(r, &parsed)) {
    LogPrintf("Animation %s is damaged", mFile.CStr());
    return false;
  }
  *this = std::move(parsed);
  return true;
}
