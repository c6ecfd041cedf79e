// Particle functions that draw from the particle random generator.
#pragma once

#include "core/particles/particlefunctionclass.h"

// fRange(a, b): per component a fresh point between a and b.
class FRange : public TFirstSizedFunction<FRange> {
 public:
  static constexpr const char* kClassName = "FRange";
  bool Evaluate(TParticleValueStack* particle, TParticleCallContext* context) override;
};

// fPick(p1, ..., pn): one of its arguments, whole.
class FPick : public TFirstSizedFunction<FPick> {
 public:
  static constexpr const char* kClassName = "FPick";
  bool Evaluate(TParticleValueStack* particle, TParticleCallContext* context) override;
};

// f2dRadius(r): a random point on the circle of radius r around the origin.
class F2dRadius : public TFixedSizedFunction<F2dRadius, 2> {
 public:
  static constexpr const char* kClassName = "F2dRadius";
  bool Evaluate(TParticleValueStack* particle, TParticleCallContext* context) override;
};
