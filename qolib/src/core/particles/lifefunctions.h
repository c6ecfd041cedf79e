// The particle's clock and life, and debug output of values.
#pragma once

#include "core/particles/particlefunctionclass.h"

// fAge(): the step of the current run in milliseconds (0 while initialising).
class FAge : public TFixedSizedFunction<FAge, 1> {
 public:
  static constexpr const char* kClassName = "FAge";
  bool Evaluate(TParticleValueStack* particle, TParticleCallContext* context) override;
  bool HasBatchForm() const override { return true; }
  bool EvaluateBatch(TParticleBatch* batch, TParticleCallContext* context) override;
};

// fExpire(x): a non-zero x ends the particle's life; pushes 1 then, else 0.
class FExpire : public TFixedSizedFunction<FExpire, 1> {
 public:
  static constexpr const char* kClassName = "FExpire";
  bool Evaluate(TParticleValueStack* particle, TParticleCallContext* context) override;
  bool HasBatchForm() const override { return true; }
  bool EvaluateBatch(TParticleBatch* batch, TParticleCallContext* context) override;
};

// fDebug(...): reports its argument values to the failure handler.
class FDebug : public TFixedSizedFunction<FDebug, 0> {
 public:
  static constexpr const char* kClassName = "FDebug";
  bool Evaluate(TParticleValueStack* particle, TParticleCallContext* context) override;
};
