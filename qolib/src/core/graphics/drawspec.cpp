/*
 * Builds a draw's transform and folds a parent's draw state into a child's.
 */
#include "core/graphics/drawspec.h"

TDrawSpec::TDrawSpec(const TVec2& position, f32 alpha, f32 scale, u32 flags) : mAlpha(alpha), mFlags(flags) {
  if (scale != 1.0f) mMatrix.Scale(scale);
  mMatrix[2] = TVec3(position.x, position.y, 1.0f);
}

TDrawSpec TDrawSpec::Compose(const TDrawSpec& parent) const {
  TDrawSpec out(*this);
  out.mMatrix = mMatrix * parent.mMatrix;
  out.mAlpha = parent.mAlpha * mAlpha;
  // Two mirrors cancel; the mask keeps the parent's kUseSource and kAnchorOffset from the child.
  out.mFlags = mFlags ^ (parent.mFlags & (kMirror | kUpsideDown));
  if (mBlendMode == -1) out.mBlendMode = parent.mBlendMode;
  return out;
}
