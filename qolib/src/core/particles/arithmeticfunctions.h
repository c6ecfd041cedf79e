// Arithmetic and comparison on particle values: the operators of rule expressions,
// fDistance and fTimeScale.
#pragma once

#include "core/particles/particlefunctionclass.h"

// a op b component by component over a's floats; b must be at least as long.
template <class T>
class TPairwiseFunction : public TFirstSizedFunction<T> {
 public:
  bool Evaluate(TParticleValueStack* particle, TParticleCallContext* context) override;
  // An operator's result depends on its arguments alone, so the lanes of a batch can be computed
  // together. The cycles in curvefunctions.h count their evaluations and leave this override out.
  bool HasBatchForm() const override { return true; }
  bool EvaluateBatch(TParticleBatch* batch, TParticleCallContext* context) override;
};

// a op s with a scalar s.
template <class T>
class TScaleFunction : public TFirstSizedFunction<T> {
 public:
  bool Evaluate(TParticleValueStack* particle, TParticleCallContext* context) override;
  bool HasBatchForm() const override { return true; }
  bool EvaluateBatch(TParticleBatch* batch, TParticleCallContext* context) override;
};

// Two scalars compared: 1 or 0.
template <class T>
class TCompareFunction : public TFixedSizedFunction<T, 1> {
 public:
  bool Evaluate(TParticleValueStack* particle, TParticleCallContext* context) override;
  bool HasBatchForm() const override { return true; }
  bool EvaluateBatch(TParticleBatch* batch, TParticleCallContext* context) override;
};

// RegisterFactories enters this under "add" in the factory table without defining a script
// function, so a rule reaches it through a node whose cmd is "add".
class FAdd : public TPairwiseFunction<FAdd> {
 public:
  static constexpr const char* kClassName = "FAdd";
  // The operands are widened to f64, so the sum of two finite floats cannot overflow here.
  static f64 Apply(f64 a, f64 b) { return a + b; }
};

class FSub : public TPairwiseFunction<FSub> {
 public:
  static constexpr const char* kClassName = "FSub";
  // The order of the operands matters: 5 and 3 give 2, 3 and 5 give -2.
  static f64 Apply(f64 a, f64 b) { return a - b; }
};

class FMul : public TScaleFunction<FMul> {
 public:
  static constexpr const char* kClassName = "FMul";
  static f64 Apply(f64 a, f64 s) { return a * s; }
};

class FDiv : public TScaleFunction<FDiv> {
 public:
  static constexpr const char* kClassName = "FDiv";
  // Under IEEE arithmetic 3 / 0 gives infinity and 0 / 0 gives NaN.
  static f64 Apply(f64 a, f64 s) { return a / s; }
};

// One class serves two names: RegisterFactories maps both the "lt" operator and the script
// function fLess to it.
class FLt : public TCompareFunction<FLt> {
 public:
  static constexpr const char* kClassName = "FLt";
  // A NaN on either side gives false.
  static bool Apply(f32 a, f32 b) { return a < b; }
};

class FLe : public TCompareFunction<FLe> {
 public:
  static constexpr const char* kClassName = "FLe";
  // Equal values give true here and false in FLt. NaN still gives false, so this is not the
  // negation of FLt with its operands swapped.
  static bool Apply(f32 a, f32 b) { return a <= b; }
};

class FUnm : public TFirstSizedFunction<FUnm> {
 public:
  static constexpr const char* kClassName = "FUnm";
  bool Evaluate(TParticleValueStack* particle, TParticleCallContext* context) override;
  bool HasBatchForm() const override { return true; }
  bool EvaluateBatch(TParticleBatch* batch, TParticleCallContext* context) override;
};

// fTimeScale(v): v scaled by the step in seconds.
class FTimeScale : public TFirstSizedFunction<FTimeScale> {
 public:
  static constexpr const char* kClassName = "FTimeScale";
  // The work is done in f64 and narrowed once at the end. For v = 50 and a step of 20 ms the
  // result is 50 * 20 / 1000 = 1; a step of 0 ms gives 0 for a finite v.
  static f32 Apply(f32 v, f64 ms) { return static_cast<f32>(static_cast<f64>(v) * ms / 1000.0); }
  bool Evaluate(TParticleValueStack* particle, TParticleCallContext* context) override;
  bool HasBatchForm() const override { return true; }
  bool EvaluateBatch(TParticleBatch* batch, TParticleCallContext* context) override;
};

// fDistance(a, b): Euclidean distance over a's floats.
class FDistance : public TFixedSizedFunction<FDistance, 1> {
 public:
  static constexpr const char* kClassName = "FDistance";
  bool Evaluate(TParticleValueStack* particle, TParticleCallContext* context) override;
  bool HasBatchForm() const override { return true; }
  bool EvaluateBatch(TParticleBatch* batch, TParticleCallContext* context) override;
};
