// The parameters of a particle system: functions that rules read through negative
// member bases (parameter k is base -(k + 1)).
#pragma once

#include <cstddef>
#include <vector>

#include "core/base/qotypes.h"

class TParticleFunction;

class TParticleParameters {
 public:
  // Entry -(base + 1); null for a base that names no installed parameter.
  TParticleFunction* GetParameter(u32 base) const {
    i64 k = -static_cast<i64>(static_cast<i32>(base)) - 1;
    if (k < 0 || k >= static_cast<i64>(mParameters.size())) return nullptr;
    return mParameters[static_cast<size_t>(k)];
  }
  u32 GetParameterCount() const { return static_cast<u32>(mParameters.size()); }

 protected:
  std::vector<TParticleFunction*> mParameters;  // not owned
};
