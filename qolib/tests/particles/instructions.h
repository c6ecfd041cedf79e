// Evaluator instructions as the tests write programs by hand: a pushed constant, a call of
// a particle function over the values before it, a read of a particle member.
#pragma once

#include <memory>

#include "core/particles/particleevaluator.h"
#include "core/particles/particlefunctions.h"

inline TParticleInstruction Constant(float v) {
  return TParticleInstruction(std::make_shared<FPush<float>>(v), 0, nullptr);
}
inline TParticleInstruction Call(TParticleFactory f, u8 n) {
  return TParticleInstruction(TParticleFunctionRef(f()), n, nullptr);
}
inline TParticleInstruction Read(i16 base, u16 size) {
  return TParticleInstruction(std::make_shared<FGetParticleParam>(TParticleMember(base, size)), 0, nullptr);
}
