// One entry of a compiled particle rule list.
#pragma once

#include <vector>

#include "core/base/qotypes.h"
#include "core/particles/particlefunction.h"

struct TParticleInstruction {
  TParticleInstruction() = default;
  // Up to three sizes are kept inline; more must point into storage that outlives the
  // compile (the system's size pool).
  TParticleInstruction(TParticleFunctionRef function, u8 argCount, const u8* argSizes);
  TParticleInstruction(const TParticleInstruction& o) { *this = o; }
  TParticleInstruction& operator=(const TParticleInstruction& o);

  TParticleFunctionRef mFunction;
  u8* mArgSizes = mInlineSizes;
  u8 mInlineSizes[3] = {0, 0, 0};
  u8 mArgCount = 0;
};

typedef std::vector<TParticleInstruction> TParticleInstructionList;
