// The animation record of an animated texture: a sheet image cut into frames, each with
// a registration point, an optional 2-D transform, an alpha factor and named anchors,
// read from an ".anm" file or its XML form. Everything here works without a display;
// the animated texture draws the current frame through the placement computed by
// PlaceFrame.
#pragma once

#include <vector>

#include "core/base/tmat3.h"
#include "core/base/trect.h"
#include "core/base/tstr.h"
#include "core/base/tvec.h"

// A first transform value of exactly this means the frame has no transform.
constexpr f32 kAnimNoTransform = -10000000.0f;
// Frame coordinates, sizes and anchor positions beyond this are refused as damage:
// no sheet is that large, and rectangle arithmetic stays inside 32 bits.
constexpr i32 kAnimMaxCoordinate = 1 << 24;

struct TAnimAnchor {
  TStr mName;
  i32 mX = 0;
  i32 mY = 0;
};

struct TAnimFrame {
  TStr mName;
  i32 mX = 0, mY = 0, mW = 0, mH = 0;  // rectangle in the sheet
  i32 mRegX = 0, mRegY = 0;            // relative to the frame's top-left corner
  std::vector<TAnimAnchor> mAnchors;
  f32 mTransform[6] = {kAnimNoTransform, 0, 0, 0, 0, 0};  // m11, m12, m21, m22, tx, ty
  f32 mAlpha = 1.0f;

  bool HasTransform() const { return mTransform[0] != kAnimNoTransform; }
};

// The draw parameters that frame placement reads and changes; the same fields (and
// flag bits) as the renderer's draw parameters.
struct TFrameDraw {
  enum : u32 {
    kMirror = 1,       // left-right
    kUpsideDown = 2,
    kUseSource = 4,    // draw mSource, not the whole sheet
    kAnchorTopLeft = 8 // the image's top-left corner lies at minus mOffset
  };
  TMat3 mMatrix;
  TVec2 mOffset;
  f32 mAlpha = 1.0f;
  TRect mSource;
  u32 mFlags = 0;
};

class TTask;

// The task that plays an animation from the platform's task list, owned by the record:
// when the record goes, the task leaves the list and is deleted. A copy of a record has
// no task, and assigning a record (a reload) keeps the task already there.
class TAnimTaskSlot {
 public:
  TAnimTaskSlot() {}
  TAnimTaskSlot(const TAnimTaskSlot&) {}
  TAnimTaskSlot& operator=(const TAnimTaskSlot&) { return *this; }
  ~TAnimTaskSlot() { Set(nullptr); }
  TTask* Get() const { return mTask; }
  // Takes the task; one held before leaves the list and is deleted.
  void Set(TTask* task);

 private:
  TTask* mTask = nullptr;
};

class TAnimation {
 public:
  TAnimation() {}
  explicit TAnimation(TStr file) : mFile(file) {}

  // Finds the animation file (the file name, else with ".xml", else with ".anm"), reads
  // it by its kind (".xml" or ".anm" anywhere in the name, any case), sets the folder
  // and applies the non-empty overrides. A damaged file fails and leaves the record as
  // it was.
  bool Load(TStr imageOverride, TStr maskOverride);
  // The two readers, on a file the name space knows.
  bool LoadAnm(TStr file);
  bool LoadXml(TStr file);

  // The cache key of an animated texture: file ":" image ":" mask.
  static TStr MakeKey(const TStr& file, const TStr& image, const TStr& mask) {
    return file + ":" + image + ":" + mask;
  }

  // "function DoAnim()\n    delay(60);\n    frames{1,...,N};\nend\n".
  static TStr MakeDefaultScript(i32 frameCount);

  // The (image, mask) pairs the sheet is tried from, in order: beside the animation
  // file first, then as written (once, when the animation file has no folder).
  std::vector<std::pair<TStr, TStr>> GetImageAttempts() const;

  i32 GetFrameCount() const { return mFrameCount; }
  i32 GetFrame() const { return mCurrentFrame; }
  void SetFrame(i32 i);  // -1 shows nothing; out-of-range values change nothing
  i32 FindFrame(const TStr& name) const;
  const TAnimFrame* GetFrameData(i32 frame) const;  // null when out of range
  void GetFrameRect(TRect* out, i32 frame) const;
  void GetFrameOffset(TPoint* out, i32 frame) const;  // (0, 0) when out of range
  void GetFrameBounds(TRect* out, i32 frame) const;
  void GetBounds(TRect* out) const;
  f32 GetFrameAlpha(i32 frame) const;
  void GetRegistration(TPoint* out) const { *out = TPoint(mRegX, mRegY); }
  bool GetFrameAnchor(i32 frame, const TStr& name, i32* x, i32* y) const;
  bool GetAnchor(const TStr& name, i32* x, i32* y) const { return GetFrameAnchor(mCurrentFrame, name, x, y); }
  i32 GetAnchorCount() const;
  bool GetAnchorInfo(i32 index, i32* x, i32* y, TStr* name) const;
  // Width and height of the current frame; 0 when it is out of range.
  i32 GetWidth() const;
  i32 GetHeight() const;

  // Turns the caller's draw parameters into those that draw the current frame from the
  // sheet: registration point as pivot (kept under mirroring), the frame's transform
  // applied first, the frame's rectangle as source (a caller's source rectangle is taken
  // inside the frame), alpha multiplied. False when nothing is to be drawn.
  bool PlaceFrame(TFrameDraw* spec) const;

  TStr mName;
  TStr mSource;
  TStr mFile;
  TStr mImage;
  TStr mMask;
  TStr mFolder;
  TStr mScript;
  i32 mLargestWidth = 0, mLargestHeight = 0;
  i32 mFrameCount = 0;
  i32 mCurrentFrame = 0;
  i32 mRegX = 0, mRegY = 0;
  i32 mWidth = 0, mHeight = 0;
  std::vector<TAnimFrame> mFrames;
  TAnimTaskSlot mTask;
};
