/*
 * Builds and copies rule list entries, keeping mArgSizes aimed either at the entry's own inline
 * bytes or at outside storage that the entry neither copies nor frees.
 */
#include "core/particles/particleinstruction.h"

#include <cstring>

TParticleInstruction::TParticleInstruction(TParticleFunctionRef function, u8 argCount,
                                           const u8* argSizes)
    : mFunction(std::move(function)), mArgCount(argCount) {
  if (argCount <= 3) {
    // A null argSizes leaves the three inline bytes at their initial zeros.
    if (argCount > 0 && argSizes) std::memcpy(mInlineSizes, argSizes, argCount);
    mArgSizes = mInlineSizes;
  } else {
    mArgSizes = const_cast<u8*>(argSizes);
  }
}

TParticleInstruction& TParticleInstruction::operator=(const TParticleInstruction& o) {
  // The inline memcpy below must not be given overlapping ranges, so self-assignment returns
  // first.
  if (this == &o) return *this;
  mFunction = o.mFunction;
  std::memcpy(mInlineSizes, o.mInlineSizes, sizeof(mInlineSizes));
  // Inline sizes travel with the record; pooled ones stay where they are.
  mArgSizes = o.mArgSizes == o.mInlineSizes ? mInlineSizes : o.mArgSizes;
  mArgCount = o.mArgCount;
  return *this;
}
