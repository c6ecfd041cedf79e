// The argument window of one instruction call over the evaluation temporaries.
#pragma once

#include "core/base/qotypes.h"
#include "core/particles/particleparameters.h"
#include "core/particles/particlevaluestack.h"

class TParticleFunction;

class TParticleCallContext {
 public:
  TParticleCallContext(TParticleValueStack* stack, TParticleParameters* system)
      : mSystem(system), mStack(stack) {}

  // Makes the top n values the window; false (window unchanged) when fewer are there.
  bool Select(u8 n) {
    if (mTop < n) return false;
    mFirst = static_cast<u8>(mTop - n);
    mArgCount = n;
    return true;
  }
  void SetArgCount(u8 n) { mArgCount = n; }
  u8 GetArgCount() const { return mArgCount; }
  void ResetTop() { mTop = mFirst; }

  u8 GetArgSize(u8 i) const { return mStack->mSizes[static_cast<u8>(mFirst + i)]; }
  // The float i positions after the first argument's first float.
  f32* GetArg(u32 i) const { return mStack->mData + mStack->mOffsets[mFirst] + i; }
  // Float position of argument k relative to the first argument's first float.
  u32 GetArgStart(u8 k) const { return mStack->mOffsets[mFirst + k] - mStack->mOffsets[mFirst]; }
  // Float position of the first argument in the temporaries.
  u32 GetArgOffset() const { return mStack->mOffsets[mFirst]; }
  // Floats held by all arguments of the window: no read goes beyond them.
  u32 GetArgFloats() const { return GetArgStart(mArgCount); }

  TParticleFunction* GetParameter(u32 base) const {
    return mSystem ? mSystem->GetParameter(base) : nullptr;
  }

  // Writes a value at the window's first slot and moves past it. False, writing
  // nothing, when the temporaries have no room for it.
  bool Push(const f32* values, u8 size) {
    u32 at;
    if (!Reserve(size, &at)) return false;
    // Sources are records, constants or arguments at or after the destination, so a
    // forward copy is safe where they overlap.
    f32* out = mStack->mData + at;
    for (u8 i = 0; i < size; ++i) out[i] = values[i];
    return true;
  }
  // A push's bookkeeping without its floats: the value's slot is taken and *at is its
  // first float, for the caller to fill. False, taking nothing, as Push.
  bool Reserve(u8 size, u32* at) {
    TParticleValueStack* s = mStack;
    if (mFirst >= kParticleMaxSlots) return false;
    *at = s->mOffsets[mFirst];
    if (*at + size > s->mDataFloats) return false;
    s->mSizes[mFirst] = size;
    s->mOffsets[mFirst + 1] = *at + size;
    s->mTop = mFirst + 1u;
    mFirst = static_cast<u8>(mFirst + 1);
    mTop = mFirst;
    return true;
  }
  bool Push(f32 a);
  bool Push(f32 a, f32 b);
  bool Push(f32 a, f32 b, f32 c);
  bool Push(f32 a, f32 b, f32 c, f32 d);

  TParticleParameters* mSystem;
  TParticleValueStack* mStack;
  u8 mFirst = 0;
  u8 mTop = 0;
  u32 mLimit = kParticleMaxSlots;
  u8 mArgCount = 0;
};
