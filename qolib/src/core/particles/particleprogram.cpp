/*
 * Translates a rule list into steps in one forward pass, choosing for each instruction the most
 * specific kind its function object's type allows and falling back to a plain call. Steps borrow
 * pointers from the list's function objects, and one call lacking a batch form makes the whole
 * program run record by record.
 */
#include "core/particles/particleprogram.h"

#include "core/particles/memberfunctions.h"

namespace {

const FPush<float>* AsScalarConstant(const TParticleInstruction& ins) {
  return ins.mArgCount == 0 ? dynamic_cast<const FPush<float>*>(ins.mFunction.get()) : nullptr;
}

template <class T>
bool SetConstant(const TParticleInstruction& ins, TParticleStep* step) {
  const auto* push = dynamic_cast<const FPush<T>*>(ins.mFunction.get());
  if (!push) return false;
  step->kind = TParticleStep::kConstant;
  step->size = FPush<T>::kFloats;
  // Points into the push object itself, so a vector constant is read as consecutive floats without
  // a copy.
  step->values = reinterpret_cast<const f32*>(&push->mValue);
  return true;
}

}  // namespace

TParticleProgram::TParticleProgram(const TParticleInstructionList& list) {
  mSteps.reserve(list.size());
  for (size_t i = 0; i < list.size(); ++i) {
    const TParticleInstruction& ins = list[i];
    TParticleStep step;
    step.argCount = ins.mArgCount;
    step.function = ins.mFunction.get();
    if (!step.function) {
      // Nothing after an entry without a function is translated, since the run ends there.
      step.kind = TParticleStep::kStop;
      mSteps.push_back(step);
      break;
    }
    // push base, push size, assign: the value below them goes into the record.
    const FPush<float>* base = AsScalarConstant(ins);
    if (base && i + 2 < list.size() && AsScalarConstant(list[i + 1]) && list[i + 2].mArgCount == 3 &&
        dynamic_cast<const FAssign*>(list[i + 2].mFunction.get())) {
      step.kind = TParticleStep::kStore;
      // Only the value remains an argument, because base and size are no longer pushed; a base of
      // 5.9 truncates to float 5.
      step.argCount = 1;
      step.base = TruncateToInt(base->mValue);
      mSteps.push_back(step);
      i += 2;
      continue;
    }
    if (ins.mArgCount == 0) {
      const auto* read = dynamic_cast<const FGetParticleParam*>(step.function);
      // Negative bases name system parameters and sizes above 255 do not fit the step's u8, so
      // both stay calls.
      if (read && read->mMember.mBase >= 0 && read->mMember.mSize <= 255) {
        step.kind = TParticleStep::kRead;
        step.base = read->mMember.mBase;
        step.size = static_cast<u8>(read->mMember.mSize);
      } else if (!SetConstant<float>(ins, &step) && !SetConstant<TVec2>(ins, &step) &&
                 !SetConstant<TVec3>(ins, &step)) {
        SetConstant<TVec4>(ins, &step);
      }
    }
    if (step.kind == TParticleStep::kCall && !step.function->HasBatchForm()) mBatched = false;
    mSteps.push_back(step);
  }
}
