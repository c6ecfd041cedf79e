#include "drawbound.h"

#include <algorithm>
#include <cmath>

#include "core/graphics/renderer/renderer.h"

namespace {
TFrameParticles* gFrame = nullptr;  // the frame under way
// Each try at the fill share walks every live list: a few, then the allowance cuts.
constexpr int kShareTries = 6;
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
  gFrame->mWaiting.push_back({&system, origin});
}

u32 TFrameParticles::Share(TFrameTally::TBound* reached) const {
  u64 live = 0;
  u32 most = 0;
  for (const TWaiting& w : mWaiting) {
    live += w.system->GetParticleCount();
    most = std::max(most, w.system->GetParticleCount());
  }
  *reached = TFrameTally::kNone;
  u64 every = std::max<u64>(1, (live + kFrameParticleBound - 1) / kFrameParticleBound);
  // Each system draws its oldest of every k: rounded up per system, the share may need
  // one step more.
  const auto shown = [this](u64 k) {
    u64 n = 0;
    for (const TWaiting& w : mWaiting) n += (w.system->GetParticleCount() + k - 1) / k;
    return n;
  };
  while (every < most && shown(every) > kFrameParticleBound) ++every;
  if (every > 1) *reached = TFrameTally::kCount;
  // Thinner until the share's quads fit the fill too; past one particle a system the
  // allowance cuts what still does not.
  for (int tries = 0; tries < kShareTries && every < most; ++tries) {
    f64 fill = 0;
    for (const TWaiting& w : mWaiting) fill += w.system->Cover(w.origin, u32(every), mLeft.screen);
    if (fill <= kFrameFillBound) break;
    *reached = TFrameTally::kFill;
    every = std::min<u64>(most, std::max<u64>(every + 1, u64(std::ceil(f64(every) * fill / kFrameFillBound))));
  }
  return u32(std::min<u64>(every, ~0u));
}

const TFrameTally& TFrameParticles::Finish() {
  TFrameTally::TBound reached;
  mLeft.every = Share(&reached);
  mTally.every = mLeft.every;
  for (const TWaiting& w : mWaiting) {
    const f64 fillBefore = mLeft.fill;
    const u32 drawn = w.system->Draw(w.origin, mLeft);
    mTally.drawn += drawn;
    mTally.fill += fillBefore - mLeft.fill;
    const u32 leftOut = w.system->GetParticleCount() - drawn;
    mTally.leftOut += leftOut;
    if (leftOut > 0 && mTally.reached == TFrameTally::kNone)
      mTally.reached = reached != TFrameTally::kNone ? reached
                       : mLeft.particles == 0        ? TFrameTally::kCount
                                                     : TFrameTally::kFill;
  }
  mWaiting.clear();
  return mTally;
}

std::string TFrameBoundNotice::AfterFrame(const TFrameTally& frame) {
  if (frame.leftOut == 0) {
    if (frame.drawn <= kFrameParticleBound / 4 * 3 && frame.fill <= kFrameFillBound / 4 * 3) mCutting = false;
    return "";
  }
  if (mCutting) return "";
  mCutting = true;
  const std::string live = std::to_string(u64(frame.drawn) + frame.leftOut);
  // Past one particle a system only the allowance's cut is left: no even share to name.
  const std::string shown = std::to_string(frame.drawn);
  const std::string share = frame.every > 1 ? "1 in " + std::to_string(frame.every) + " of every layer's particles (" + shown + ")"
                                            : shown + " of them";
  const std::string drawn = ": the picture shows " + share + " while ";
  if (frame.reached == TFrameTally::kFill)
    return "The preview draws at most " + std::to_string(u64(kFrameFillBound)) +
           " pixels of particles a frame; the layers' " + live + " live particles cover more" + drawn + "they do";
  return "The preview draws at most " + std::to_string(kFrameParticleBound) + " particles a frame; the layers have " +
         live + " live" + drawn + "there are that many";
}
