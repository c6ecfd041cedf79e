// Runs a compiled rule list over particle records with a fixed set of temporaries.
#pragma once

#include <cstddef>

#include "core/base/qotypes.h"
#include "core/particles/particlecallcontext.h"
#include "core/particles/particleinstruction.h"
#include "core/particles/particleprogram.h"
#include "core/particles/particlevaluestack.h"

class TParticleEvaluator {
 public:
  // One run: records laid out by the member sizes, recordFloats long, at this time
  // (milliseconds of the step; 0 while initialising). memberSizes must outlive the run.
  TParticleEvaluator(TParticleParameters* system, u8* memberSizes, u32 memberCount,
                     u32 recordFloats, u32 time);
  TParticleEvaluator(const TParticleEvaluator&) = delete;
  TParticleEvaluator& operator=(const TParticleEvaluator&) = delete;

  // Runs the list over one record; returns the alive flag the run left.
  bool Run(const TParticleInstruction* list, size_t count, f32* record);
  bool Run(const TParticleInstructionList& list, f32* record) {
    return Run(list.data(), list.size(), record);
  }

  // The same run over a prepared list: the same results, fewer calls.
  bool Run(const TParticleProgram& program, f32* record);

  TParticleValueStack& GetView() { return mView; }
  TParticleValueStack& GetTemporaries() { return mTemps; }

 private:
  // A value stored into the record from a constant base, as push base, push size and
  // assign would store it.
  bool Store(i32 base, TParticleCallContext* context);

  TParticleParameters* mSystem;
  f32 mTempData[kParticleTempFloats];
  u8 mTempSizes[256];
  TParticleValueStack mTemps;
  TParticleValueStack mView;
};
