/*
 * Finds and reads an animation's file, then answers questions about its frames and works out how
 * the current one is drawn. Load picks the file by existence and the reader by name, then sets the
 * folder and overrides, from which GetImageAttempts builds the image paths. Queries about a
 * frame's data go through GetFrameData, which gives null for a bad index, and then answer with
 * false or a neutral value such as a size of 0 or an alpha of 1. PlaceFrame rewrites the caller's
 * parameters in place and may have changed some of them when it returns false.
 */
#include "core/graphics/animation.h"

#include <algorithm>

#include "core/base/task.h"
#include "core/files/filemap.h"
#include "win/shell/platform.h"

bool TAnimation::Load(TStr imageOverride, TStr maskOverride) {
  TStr file;
  if (FileExists(mFile))
    file = mFile;
  else if (FileExists(mFile + ".xml"))
    file = mFile + ".xml";
  else if (FileExists(mFile + ".anm"))
    file = mFile + ".anm";
  else
    return false;

  bool ok;
  // The tests run on the name actually found, and .xml comes first: a file called hero.xml.anm
  // goes to the XML reader.
  if (file.Find(".xml", kStrIgnoreCase) >= 0)
    ok = LoadXml(file);
  else if (file.Find(".anm", kStrIgnoreCase) >= 0)
    ok = LoadAnm(file);
  else
    return false;
  if (!ok) return false;

  i32 slash = std::max(mFile.FindChar('/', kStrReverse), mFile.FindChar('\\', kStrReverse));
  mFolder = slash >= 0 ? mFile.Substr(0, slash + 1) : TStr();
  // Overrides come after the reader, which replaces mImage and mMask with the names in the file.
  if (!imageOverride.IsEmpty()) mImage = imageOverride;
  if (!maskOverride.IsEmpty()) mMask = maskOverride;
  return true;
}

void TAnimTaskSlot::Set(TTask* task) {
  if (mTask == task) return;
  if (mTask) {
    // The task must leave the platform's list before it is deleted, or the list would keep a
    // dangling pointer.
    if (TPlatform* platform = TPlatform::GetInstance()) platform->RemoveTask(mTask);
    delete mTask;
  }
  mTask = task;
}

TStr TAnimation::MakeDefaultScript(i32 frameCount) {
  TStr script = "function DoAnim()\n    delay(60);\n";
  if (frameCount > 0) {
    // A count of 3 gives frames{1,2,3}: frame numbers in the script start at 1, while the record's
    // indices start at 0.
    script += "    frames{";
    for (i32 i = 1; i <= frameCount; ++i) script += TStr::Format(i == 1 ? "%d" : ",%d", i);
    script += "};\n";
  }
  return script + "end\n";
}

std::vector<std::pair<TStr, TStr>> TAnimation::GetImageAttempts() const {
  // An animation without a folder names the same files both ways: one decode is enough.
  if (mFolder.IsEmpty()) return {{mImage, mMask}};
  if (!mMask.IsEmpty()) return {{mFolder + mImage, mFolder + mMask}, {mImage, mMask}};
  return {{mFolder + mImage, TStr()}, {mImage, TStr()}};
}

void TAnimation::SetFrame(i32 i) {
  if (i >= -1 && i < mFrameCount) mCurrentFrame = i;
}

i32 TAnimation::FindFrame(const TStr& name) const {
  for (size_t i = 0; i < mFrames.size(); ++i)
    if (mFrames[i].mName == name) return (i32)i;
  return -1;
}

const TAnimFrame* TAnimation::GetFrameData(i32 frame) const {
  if (frame < 0 || frame >= mFrameCount || (size_t)frame >= mFrames.size()) return nullptr;
  return &mFrames[(size_t)frame];
}

void TAnimation::GetFrameRect(TRect* out, i32 frame) const {
  const TAnimFrame* f = GetFrameData(frame);
  *out = f ? TRect(f->mX, f->mY, f->mX + f->mW, f->mY + f->mH) : TRect();
}

void TAnimation::GetFrameOffset(TPoint* out, i32 frame) const {
  const TAnimFrame* f = GetFrameData(frame);
  *out = f ? TPoint(f->mRegX, f->mRegY) : TPoint();
}

void TAnimation::GetFrameBounds(TRect* out, i32 frame) const {
  // The rectangle is relative to the registration point: a 40 by 60 frame registered at (20, 60)
  // covers -20 to 20 across and -60 to 0 down.
  const TAnimFrame* f = GetFrameData(frame);
  *out = f ? TRect(-f->mRegX, -f->mRegY, f->mW - f->mRegX, f->mH - f->mRegY) : TRect();
}

void TAnimation::GetBounds(TRect* out) const {
  GetFrameBounds(out, 0);
  for (i32 i = 1; i < mFrameCount; ++i) {
    TRect b;
    GetFrameBounds(&b, i);
    out->SetUnion(*out, b);
  }
}

f32 TAnimation::GetFrameAlpha(i32 frame) const {
  const TAnimFrame* f = GetFrameData(frame);
  return f ? f->mAlpha : 1.0f;
}

bool TAnimation::GetFrameAnchor(i32 frame, const TStr& name, i32* x, i32* y) const {
  const TAnimFrame* f = GetFrameData(frame);
  if (!f) return false;
  for (const TAnimAnchor& a : f->mAnchors) {
    if (a.mName == name) {
      if (x) *x = a.mX;
      if (y) *y = a.mY;
      return true;
    }
  }
  return false;
}

i32 TAnimation::GetAnchorCount() const {
  const TAnimFrame* f = GetFrameData(mCurrentFrame);
  return f ? (i32)f->mAnchors.size() : 0;
}

bool TAnimation::GetAnchorInfo(i32 index, i32* x, i32* y, TStr* name) const {
  const TAnimFrame* f = GetFrameData(mCurrentFrame);
  if (!f || index < 0 || (size_t)index >= f->mAnchors.size()) return false;
  const TAnimAnchor& a = f->mAnchors[(size_t)index];
  if (x) *x = a.mX;
  if (y) *y = a.mY;
  if (name) *name = a.mName;
  return true;
}

i32 TAnimation::GetWidth() const {
  const TAnimFrame* f = GetFrameData(mCurrentFrame);
  return f ? f->mW : 0;
}

i32 TAnimation::GetHeight() const {
  const TAnimFrame* f = GetFrameData(mCurrentFrame);
  return f ? f->mH : 0;
}

static i32 ClampToI32(i64 v) { return (i32)std::clamp<i64>(v, INT32_MIN, INT32_MAX); }

bool TAnimation::PlaceFrame(TFrameDraw* spec) const {
  const TAnimFrame* f = GetFrameData(mCurrentFrame);
  if (!f) return false;
  u32 callerFlags = spec->mFlags;
  // A caller that sets this flag keeps its own offset. Otherwise the registration point becomes
  // the pivot and is mirrored with the picture: in a frame 40 wide with mRegX 10, kMirror makes
  // the x offset 30.
  if (!(callerFlags & TFrameDraw::kAnchorTopLeft)) {
    spec->mFlags |= TFrameDraw::kAnchorTopLeft;
    spec->mOffset = TVec2((f32)f->mRegX, (f32)f->mRegY);
    // A mirrored frame turns about its registration point.
    if (callerFlags & TFrameDraw::kMirror) spec->mOffset.x = (f32)(GetWidth() - f->mRegX);
    if (callerFlags & TFrameDraw::kUpsideDown) spec->mOffset.y = (f32)(GetHeight() - f->mRegY);
  }
  if (f->HasTransform()) {
    const f32* t = f->mTransform;
    spec->mMatrix = TMat3(t[0], t[1], 0, t[2], t[3], 0, t[4], t[5], 1) * spec->mMatrix;
  }
  if (f->mW == 0) return false;
  TRect frame(f->mX, f->mY, f->mX + f->mW, f->mY + f->mH);
  if (callerFlags & TFrameDraw::kUseSource) {
    const TRect& s = spec->mSource;
    // A caller's source is relative to the frame: with the frame at x 100 and 50 wide, 10 to 80
    // becomes 110 to 180 and is cut to 110 to 150. The sums are made in 64 bits because the
    // caller's numbers have no limit here.
    TRect shifted(ClampToI32((i64)s.left + f->mX), ClampToI32((i64)s.top + f->mY),
                  ClampToI32((i64)s.right + f->mX), ClampToI32((i64)s.bottom + f->mY));
    spec->mSource.SetIntersection(shifted, frame);
  } else {
    spec->mFlags |= TFrameDraw::kUseSource;
    spec->mSource = frame;
  }
  spec->mAlpha *= f->mAlpha;
  return true;
}
