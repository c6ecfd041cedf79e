// Values that follow a curve: piecewise linear fades and evenly spread cycles.
#pragma once

#include "core/particles/particlefunctionclass.h"

// fFade(t, K0, D1, K1, D2, K2, ...): linear between keys, the last key held.
class FFade : public TParticleFunctionClass<FFade> {
 public:
  static constexpr const char* kClassName = "FFade";
  u8 ResultSize(u8 argCount, const u8* argSizes) const override {
    return argCount > 1 && argSizes ? argSizes[1] : 0;
  }
  bool Evaluate(TParticleValueStack* particle, TParticleCallContext* context) override;
  bool HasBatchForm() const override { return true; }
  bool EvaluateBatch(TParticleBatch* batch, TParticleCallContext* context) override;
};

// fOpenCycle(a, b, m) / fClosedCycle(a, b, m): successive evaluations step from a
// towards b in m steps; the open cycle stops short of b, the closed one reaches it.
template <class T>
class TCycleFunction : public TFixedSizedFunction<T, 1> {
 public:
  bool Evaluate(TParticleValueStack* particle, TParticleCallContext* context) override;
  u32 mCounter = 0;
};

class FOpenCycle : public TCycleFunction<FOpenCycle> {
 public:
  static constexpr const char* kClassName = "FOpenCycle";
  static f32 Steps(f32 m) { return m; }
};

class FClosedCycle : public TCycleFunction<FClosedCycle> {
 public:
  static constexpr const char* kClassName = "FClosedCycle";
  static f32 Steps(f32 m) { return m - 1.0f; }
};
