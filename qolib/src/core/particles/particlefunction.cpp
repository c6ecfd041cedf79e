#include "core/particles/particlefunction.h"

namespace {
// The base's class id: a factory that makes nothing.
TParticleFunction* NoFunction() { return nullptr; }
}  // namespace

TParticleClassId TParticleFunction::GetClassId() { return &NoFunction; }
