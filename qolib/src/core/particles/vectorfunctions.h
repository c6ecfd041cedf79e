// Building and taking apart vector values.
#pragma once

#include "core/particles/particlefunctionclass.h"

// fVec(x1, ..., xn): the scalars as one value of n floats. Its result size answers 1,
// as the compiler has always been told.
class FVec : public TFixedSizedFunction<FVec, 1> {
 public:
  static constexpr const char* kClassName = "FVec";
  bool Evaluate(TParticleValueStack* particle, TParticleCallContext* context) override;
  bool HasBatchForm() const override { return true; }
  bool EvaluateBatch(TParticleBatch* batch, TParticleCallContext* context) override;
};

// fAlpha(colour, alpha): the colour with its alpha replaced.
class FAlpha : public TFixedSizedFunction<FAlpha, 4> {
 public:
  static constexpr const char* kClassName = "FAlpha";
  bool Evaluate(TParticleValueStack* particle, TParticleCallContext* context) override;
  bool HasBatchForm() const override { return true; }
  bool EvaluateBatch(TParticleBatch* batch, TParticleCallContext* context) override;
};

// f2dRotation(angle): the unit vector (cos, sin) of the angle in radians.
class F2dRotation : public TFixedSizedFunction<F2dRotation, 2> {
 public:
  static constexpr const char* kClassName = "F2dRotation";
  bool Evaluate(TParticleValueStack* particle, TParticleCallContext* context) override;
  bool HasBatchForm() const override { return true; }
  bool EvaluateBatch(TParticleBatch* batch, TParticleCallContext* context) override;
};

// value[i] of a computed value (1-based); out of range fails silently.
class FVIndex : public TFixedSizedFunction<FVIndex, 1> {
 public:
  static constexpr const char* kClassName = "FVIndex";
  bool Evaluate(TParticleValueStack* particle, TParticleCallContext* context) override;
};
