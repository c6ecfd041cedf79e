#include "drawbound.h"

#include "core/graphics/renderer/renderer.h"

namespace {
TFrameParticles* gFrame = nullptr;  // the frame under way
}  // namespace

TFrameParticles::TFrameParticles() : mOuter(gFrame) {
  TRect viewport;
  TRenderer::GetInstance()->GetViewport(viewport);
  // 2-D vertices count from the viewport's corner.
  mLeft.screen = TRect(0, 0, viewport.GetWidth(), viewport.GetHeight());
  mLeft.particles = kFrameParticleBound;
  mLeft.fill = kFrameFillBound;
  gFrame = this;
}

TFrameParticles::~TFrameParticles() { gFrame = mOuter; }

void TFrameParticles::Draw(TLuaParticleSystem& system, const TVec3& origin) {
  if (!gFrame) return system.Draw(origin);
  TFrameParticles& frame = *gFrame;
  const f64 fillBefore = frame.mLeft.fill;
  const u32 drawn = system.Draw(origin, frame.mLeft);
  TFrameTally& tally = frame.mTally;
  tally.drawn += drawn;
  tally.fill += fillBefore - frame.mLeft.fill;
  const u32 leftOut = system.GetParticleCount() - drawn;
  tally.leftOut += leftOut;
  if (leftOut > 0 && tally.reached == TFrameTally::kNone)
    tally.reached = frame.mLeft.particles == 0 ? TFrameTally::kCount : TFrameTally::kFill;
}

std::string TFrameBoundNotice::AfterFrame(const TFrameTally& frame) {
  if (frame.leftOut == 0) {
    if (frame.drawn <= kFrameParticleBound / 4 * 3 && frame.fill <= kFrameFillBound / 4 * 3) mCutting = false;
    return "";
  }
  if (mCutting) return "";
  mCutting = true;
  const std::string live = std::to_string(u64(frame.drawn) + frame.leftOut);
  const std::string newest = ": the newest " + std::to_string(frame.leftOut) + " are left out of the picture while ";
  if (frame.reached == TFrameTally::kFill)
    return "The preview draws at most " + std::to_string(u64(kFrameFillBound)) +
           " pixels of particles a frame; the layers' " + live + " live particles cover more" + newest + "they do";
  return "The preview draws at most " + std::to_string(kFrameParticleBound) + " particles a frame; the layers have " +
         live + " live" + newest + "there are that many";
}
