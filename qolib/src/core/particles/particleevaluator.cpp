#include "core/particles/particleevaluator.h"

#include <cstring>

TParticleEvaluator::TParticleEvaluator(TParticleParameters* system, u8* memberSizes,
                                       u32 memberCount, u32 recordFloats, u32 time)
    : mSystem(system),
      mTemps(mTempData, mTempSizes, 0),
      mView(nullptr, memberSizes, memberCount > kParticleMaxSlots ? kParticleMaxSlots : memberCount, time) {
  std::memset(mTempData, 0, sizeof(mTempData));
  std::memset(mTempSizes, 0, sizeof(mTempSizes));
  std::memset(mTemps.mOffsets, 0, sizeof(mTemps.mOffsets));
  mTemps.mTop = kParticleMaxSlots;
  mTemps.mMemberCount = kParticleMaxSlots;
  mTemps.SetDataFloats(kParticleTempFloats);
  mView.SetDataFloats(recordFloats);
}

bool TParticleEvaluator::Run(const TParticleInstruction* list, size_t count, f32* record) {
  mView.SetData(record, true);
  TParticleCallContext context(&mTemps, mSystem);
  for (size_t i = 0; i < count; ++i) {
    const TParticleInstruction& ins = list[i];
    // A rule that counts an argument nobody pushed stops rather than reading stale slots.
    if (!ins.mFunction || !context.Select(ins.mArgCount)) break;
    if (!ins.mFunction->Evaluate(&mView, &context)) break;
    context.mTop = context.mFirst;
  }
  return mView.mAlive != 0;
}
