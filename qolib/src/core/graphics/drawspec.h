// TDrawSpec: the parameters of one texture or sprite draw. A plain value, copied freely.
#pragma once

#include "core/base/tcolor.h"
#include "core/base/tmat3.h"
#include "core/base/trect.h"
#include "core/base/tvec.h"

class TDrawSpec {
 public:
  enum : u32 {
    kMirror = 1,         // left to right
    kUpsideDown = 2,
    kUseSource = 4,      // draw only mSource
    kAnchorOffset = 8,   // the offset point lies on the origin instead of the image's centre
  };

  // Identity scaled by scale (when it is not exactly 1), translated to position.
  explicit TDrawSpec(const TVec2& position = TVec2(0, 0), f32 alpha = 1.0f, f32 scale = 1.0f, u32 flags = 0);
  TDrawSpec(const TDrawSpec& other) = default;
  TDrawSpec& operator=(const TDrawSpec& other) = default;

  // This spec under a parent: the child's transform applies first, alpha multiplies,
  // the parent's flips toggle ours, and an inherited blend mode takes the parent's.
  TDrawSpec Compose(const TDrawSpec& parent) const;

  TMat3 mMatrix;
  TVec2 mOffset;  // measured from the source rectangle's top-left corner
  TColor mColor = TColor(1, 1, 1, 1);  // tints; its alpha is not used
  f32 mAlpha = 1.0f;
  TRect mSource;
  u32 mFlags = 0;
  i32 mBlendMode = -1;  // -1: inherit (at the top: leave the renderer's as it is)
};
