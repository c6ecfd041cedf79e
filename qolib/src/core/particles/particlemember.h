// The handle of a particle member (base = float offset in the record) or of a system
// parameter (base = -(k + 1)), packed into 32 bits: base low, size high.
#pragma once

#include "core/base/qotypes.h"

struct TParticleMember {
  i16 mBase = 0;
  u16 mSize = 0;

  TParticleMember() = default;
  TParticleMember(i16 base, u16 size) : mBase(base), mSize(size) {}

  static TParticleMember FromBits(u32 bits) {
    return TParticleMember(static_cast<i16>(bits & 0xFFFF), static_cast<u16>(bits >> 16));
  }
  u32 ToBits() const { return static_cast<u16>(mBase) | (static_cast<u32>(mSize) << 16); }
  bool IsParameter() const { return mBase < 0; }
};
