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

bool TParticleEvaluator::Run(const TParticleProgram& program, f32* record) {
  mView.SetData(record, true);
  TParticleCallContext context(&mTemps, mSystem);
  for (const TParticleStep& step : program.GetSteps()) {
    if (step.kind == TParticleStep::kStop || !context.Select(step.argCount)) break;
    bool ok;
    switch (step.kind) {
      case TParticleStep::kConstant: ok = context.Push(step.values, step.size); break;
      case TParticleStep::kRead:
        // As the member read: nothing beyond the record.
        ok = static_cast<u32>(step.base) + step.size <= mView.GetDataFloats() &&
             context.Push(record + step.base, step.size);
        break;
      case TParticleStep::kStore: ok = Store(step.base, &context); break;
      default: ok = step.function->Evaluate(&mView, &context); break;
    }
    if (!ok) break;
    context.mTop = context.mFirst;
  }
  return mView.mAlive != 0;
}

bool TParticleEvaluator::Store(i32 base, TParticleCallContext* c) {
  // The two pushes of base and size that the list makes first would stop the list when
  // the temporaries had no room for them.
  const u32 top = c->mTop;
  if (top + 1 >= kParticleMaxSlots || mTemps.mOffsets[top] + 2 > mTemps.GetDataFloats()) return false;
  if (base < 0) return false;
  const u8 w = c->GetArgSize(0);
  const f32* value = c->GetArg(0);
  const u32 room = mView.GetDataFloats();
  u32 count = static_cast<u32>(base) >= room ? 0 : room - static_cast<u32>(base);
  if (count > w) count = w;  // clipped at the record's end
  for (u32 i = 0; i < count; ++i) mView.mData[base + i] = value[i];
  return true;
}
