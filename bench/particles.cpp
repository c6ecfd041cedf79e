// Particle animation cost: the compiled rule program run through the particle function
// objects, against a hand-written loop doing the same arithmetic (the floor).
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "core/particles/particlecollection.h"
#include "core/particles/particleevaluator.h"
#include "core/particles/particlefunctions.h"

namespace {

constexpr int kParticles = 10000;
constexpr u32 kStepMs = 16;
// pPosition 2, pUp 2, pScale 1, pColor 4, pFrame 1, pVelocity 2, pAge 1, pAngle 1, pSpin 1
u8 gSizes[] = {2, 2, 1, 4, 1, 2, 1, 1, 1};
constexpr u32 kFloats = 15;
enum : i16 { kPos = 0, kUp = 2, kColor = 5, kVel = 10, kAge = 12, kAngle = 13, kSpin = 14 };

TParticleInstruction Op(TParticleFactory f, u8 n) { return TParticleInstruction(TParticleFunctionRef(f()), n, nullptr); }
template <class T>
TParticleInstruction Const(const T& v) { return TParticleInstruction(std::make_shared<FPush<T>>(v), 0, nullptr); }
TParticleInstruction Read(i16 base, u16 size) {
  return TParticleInstruction(std::make_shared<FGetParticleParam>(TParticleMember(base, size)), 0, nullptr);
}
void Assign(TParticleInstructionList& l, i16 base, u16 size) {
  l.push_back(Const(static_cast<float>(base)));
  l.push_back(Const(static_cast<float>(size)));
  l.push_back(Op(FAssign::Create, 3));
}

// The rules as the compiler lays them out, in postfix order.
TParticleInstructionList AnimationRules() {
  TParticleInstructionList l;
  // pPosition:Anim(pPosition + fTimeScale(pVelocity))
  l.push_back(Read(kPos, 2)); l.push_back(Read(kVel, 2)); l.push_back(Op(FTimeScale::Create, 1));
  l.push_back(Op(FAdd::Create, 2)); Assign(l, kPos, 2);
  // gravity: pVelocity:Anim(pVelocity + fTimeScale(Vec2(0, 250)))
  l.push_back(Read(kVel, 2)); l.push_back(Const(TVec2(0, 250))); l.push_back(Op(FTimeScale::Create, 1));
  l.push_back(Op(FAdd::Create, 2)); Assign(l, kVel, 2);
  // pAge:Anim(pAge + fAge())
  l.push_back(Read(kAge, 1)); l.push_back(Op(FAge::Create, 0)); l.push_back(Op(FAdd::Create, 2));
  Assign(l, kAge, 1);
  // fade: pColor:Anim(fFade(pAge, Color(1,1,1,1), 1000, Color(1,0.5,0,0)))
  l.push_back(Read(kAge, 1)); l.push_back(Const(TVec4(1, 1, 1, 1))); l.push_back(Const(1000.0f));
  l.push_back(Const(TVec4(1, 0.5f, 0, 0))); l.push_back(Op(FFade::Create, 4)); Assign(l, kColor, 4);
  // spin: pAngle:Anim(pAngle + fTimeScale(pSpin)); pUp:Anim(f2dRotation(pAngle))
  l.push_back(Read(kAngle, 1)); l.push_back(Read(kSpin, 1)); l.push_back(Op(FTimeScale::Create, 1));
  l.push_back(Op(FAdd::Create, 2)); Assign(l, kAngle, 1);
  l.push_back(Read(kAngle, 1)); l.push_back(Op(F2dRotation::Create, 1)); Assign(l, kUp, 2);
  // expiry: Anim(fExpire(fLess(1e9, pAge))), never due inside the benchmark
  l.push_back(Const(1e9f)); l.push_back(Read(kAge, 1)); l.push_back(Op(FLt::Create, 2));
  l.push_back(Op(FExpire::Create, 1));
  return l;
}

void Fill(TParticleCollection& c) {
  c.Init(kParticles, kFloats, nullptr);
  for (int i = 0; i < kParticles; ++i) {
    f32* r = c.Spawn();
    r[kVel] = static_cast<f32>(i % 100);
    r[kVel + 1] = -100.0f;
    r[kSpin] = 1.0f + static_cast<f32>(i % 7);
    r[kAge] = static_cast<f32>(i % 1000);
  }
}

void SetPerParticle(benchmark::State& state) {
  // Time per particle per step, printed with its SI prefix (e.g. "450ns").
  state.counters["per_particle"] = benchmark::Counter(
      kParticles, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_FunctionObjects(benchmark::State& state) {
  TParticleCollection c;
  Fill(c);
  TParticleInstructionList rules = AnimationRules();
  for (auto _ : state) {
    TParticleEvaluator run(nullptr, gSizes, 9, kFloats, kStepMs);
    for (auto it = c.LiveBegin(); it != c.LiveEnd();)
      it = run.Run(rules, *it) ? std::next(it) : c.Expire(it);
    benchmark::ClobberMemory();
  }
  SetPerParticle(state);
}
BENCHMARK(BM_FunctionObjects);

// The same arithmetic written out: the floor for any evaluator.
void BM_HandWrittenFloor(benchmark::State& state) {
  TParticleCollection c;
  Fill(c);
  const f64 t = static_cast<f32>(kStepMs);
  for (auto _ : state) {
    for (auto it = c.LiveBegin(); it != c.LiveEnd();) {
      f32* r = *it;
      r[kPos] = static_cast<f32>(r[kPos] + static_cast<f32>(r[kVel] * t / 1000.0));
      r[kPos + 1] = static_cast<f32>(r[kPos + 1] + static_cast<f32>(r[kVel + 1] * t / 1000.0));
      r[kVel + 1] = static_cast<f32>(r[kVel + 1] + static_cast<f32>(250.0 * t / 1000.0));
      r[kAge] = static_cast<f32>(r[kAge] + static_cast<f64>(kStepMs));
      f64 age = r[kAge] < 0 ? 0.0 : r[kAge];
      if (age < 1000.0) {
        f64 k = age / 1000.0;
        r[kColor] = 1.0f;
        r[kColor + 1] = static_cast<f32>(1.0 - 0.5 * k);
        r[kColor + 2] = static_cast<f32>(1.0 - k);
        r[kColor + 3] = static_cast<f32>(1.0 - k);
      } else {
        r[kColor] = 1.0f; r[kColor + 1] = 0.5f; r[kColor + 2] = 0.0f; r[kColor + 3] = 0.0f;
      }
      r[kAngle] = static_cast<f32>(r[kAngle] + static_cast<f32>(r[kSpin] * t / 1000.0));
      r[kUp] = static_cast<f32>(std::cos(static_cast<f64>(r[kAngle])));
      r[kUp + 1] = static_cast<f32>(std::sin(static_cast<f64>(r[kAngle])));
      it = 1e9f < r[kAge] ? c.Expire(it) : std::next(it);
    }
    benchmark::ClobberMemory();
  }
  SetPerParticle(state);
}
BENCHMARK(BM_HandWrittenFloor);

}  // namespace
