#include "drawbound.h"

#include <algorithm>

namespace {
TFrameParticles* gFrame = nullptr;  // the frame under way
}  // namespace

TFrameParticles::TFrameParticles() : mOuter(gFrame) { gFrame = this; }

TFrameParticles::~TFrameParticles() { gFrame = mOuter; }

u32 TFrameParticles::Take(u32 wanted) {
  if (!gFrame) return wanted;
  const u32 granted = std::min(wanted, kFrameParticleBound - gFrame->mDrawn);
  gFrame->mDrawn += granted;
  gFrame->mLeftOut += wanted - granted;
  return granted;
}

std::string TFrameBoundNotice::AfterFrame(const TFrameParticles& frame) {
  const u64 asked = u64(frame.GetDrawn()) + frame.GetLeftOut();
  if (frame.GetLeftOut() == 0) {
    if (asked <= u64(kFrameParticleBound) / 4 * 3) mCutting = false;
    return "";
  }
  if (mCutting) return "";
  mCutting = true;
  return "The preview draws at most " + std::to_string(kFrameParticleBound) + " particles a frame; the layers have " +
         std::to_string(asked) + " live: the newest " + std::to_string(frame.GetLeftOut()) +
         " are left out of the picture while there are that many";
}
