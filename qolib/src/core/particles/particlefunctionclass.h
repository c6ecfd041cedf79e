// The plumbing every named particle function class shares: its factory, class id,
// name and the checks its arguments go through.
#pragma once

#include <cmath>
#include <cstdint>

#include "core/particles/particlecallcontext.h"
#include "core/particles/particlefunction.h"
#include "core/particles/particlevaluestack.h"

// Values the computing functions produce hold at most this many floats.
constexpr u8 kParticleMaxComputed = 4;

// Script numbers to integers as the x86 conversion does: NaN and out-of-range values
// give the lowest integer instead of undefined behaviour.
inline i32 TruncateToInt(f64 v) {
  if (!(v > -2147483649.0 && v < 2147483648.0)) return INT32_MIN;
  return static_cast<i32>(v);
}

template <class T>
class TParticleFunctionClass : public TParticleFunction {
 public:
  static TParticleFunction* Create() { return new T(); }
  static TParticleFactory GetClassId() { return &Create; }
  const char* GetClassName() const override { return T::kClassName; }
  bool IsA(TParticleClassId id) const override {
    return id == GetClassId() || TParticleFunction::IsA(id);
  }
};

// Result size = the first argument's size.
template <class T>
class TFirstSizedFunction : public TParticleFunctionClass<T> {
 public:
  u8 ResultSize(u8 argCount, const u8* argSizes) const override {
    return argCount > 0 && argSizes ? argSizes[0] : 0;
  }
};

// Result of a fixed size.
template <class T, u8 kSize>
class TFixedSizedFunction : public TParticleFunctionClass<T> {
 public:
  u8 ResultSize(u8, const u8*) const override { return kSize; }
};
