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

TFrameParticles::TShare TFrameParticles::Share() const {
  TShare share;
  u64 live = 0;
  u32 most = 0;
  for (const TWaiting& w : mWaiting) {
    live += w.system->GetParticleCount();
    most = std::max(most, w.system->GetParticleCount());
  }
  u64 every = std::max<u64>(1, (live + kFrameParticleBound - 1) / kFrameParticleBound);
  // Each system draws its oldest of every k: rounded up per system, the share may need
  // one step more.
  const auto shown = [this](u64 k) {
    u64 n = 0;
    for (const TWaiting& w : mWaiting) n += (w.system->GetParticleCount() + k - 1) / k;
    return n;
  };
  while (every < most && shown(every) > kFrameParticleBound) ++every;
  if (every > 1) share.reached = TFrameTally::kCount;
  // Thinner until the share's quads fit the fill too; past one particle a system the
  // allowance cuts what still does not.
  for (int tries = 0; tries < kShareTries && every < most; ++tries) {
    f64 fill = 0;
    for (const TWaiting& w : mWaiting) fill += w.system->Cover(w.origin, u32(every), mLeft.screen);
    if (fill <= kFrameFillBound) break;
    share.reached = TFrameTally::kFill;
    every = std::min<u64>(most, std::max<u64>(every + 1, u64(std::ceil(f64(every) * fill / kFrameFillBound))));
  }
  share.every = u32(std::min<u64>(every, ~0u));
  if (most == 0 || every < most) return share;
  // One particle of every system is still past the fill: every s-th system of the whole
  // frame draws its one, so the picture keeps the frame's spread, not its first systems.
  std::vector<f64> covers;
  f64 fill = 0;
  for (const TWaiting& w : mWaiting) {
    if (w.system->GetParticleCount() == 0) continue;
    covers.push_back(w.system->Cover(w.origin, most, mLeft.screen));
    fill += covers.back();
  }
  if (fill <= kFrameFillBound) return share;
  share.reached = TFrameTally::kFill;
  const auto chosenFill = [&covers](size_t s) {
    f64 f = 0;
    for (size_t j = 0; j < covers.size(); j += s) f += covers[j];
    return f;
  };
  size_t s = std::max<size_t>(2, size_t(std::ceil(fill / kFrameFillBound)));
  while (s < covers.size() && chosenFill(s) > kFrameFillBound) ++s;
  share.systemEvery = u32(std::min<size_t>(s, ~0u));
  return share;
}

const TFrameTally& TFrameParticles::Finish() {
  const TShare share = Share();
  mLeft.every = share.every;
  mTally.every = share.every;
  mTally.systemEvery = share.systemEvery;
  for (const TWaiting& w : mWaiting) {
    const u32 count = w.system->GetParticleCount();
    if (count == 0) continue;
    const bool chosen = mTally.systems++ % share.systemEvery == 0;
    const f64 fillBefore = mLeft.fill;
    const u32 drawn = chosen ? w.system->Draw(w.origin, mLeft) : 0;
    mTally.drawn += drawn;
    mTally.fill += fillBefore - mLeft.fill;
    mTally.systemsShown += drawn > 0;
    if (chosen && drawn < (count + share.every - 1) / share.every) mTally.evenShare = false;
    const u32 leftOut = count - drawn;
    mTally.leftOut += leftOut;
    if (leftOut > 0 && mTally.reached == TFrameTally::kNone)
      mTally.reached = share.reached != TFrameTally::kNone ? share.reached
                       : mLeft.particles == 0              ? TFrameTally::kCount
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
  const std::string shown = std::to_string(frame.drawn);
  // What the picture holds, never "every layer" where systems were left out or cut short.
  std::string share = shown + " of them";
  if (frame.systemEvery > 1)
    share = "one particle each of " + std::to_string(frame.systemsShown) + " of the " + std::to_string(frame.systems) +
            " effects (1 in " + std::to_string(frame.systemEvery) + ", spread evenly)";
  else if (frame.every > 1 && frame.evenShare)
    share = "1 in " + std::to_string(frame.every) + " of every layer's particles (" + shown + ")";
  const std::string drawn = ": the picture shows " + share + " while ";
  if (frame.reached == TFrameTally::kFill)
    return "The preview draws at most " + std::to_string(u64(kFrameFillBound)) +
           " pixels of particles a frame; the layers' " + live + " live particles cover more" + drawn + "they do";
  return "The preview draws at most " + std::to_string(kFrameParticleBound) + " particles a frame; the layers have " +
         live + " live" + drawn + "there are that many";
}
