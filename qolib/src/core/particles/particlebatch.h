// A batch of particles run through a rule program together: every value of the
// temporaries is held for all lanes side by side, so one instruction's checks are made
// once for the batch and its maths is a plain loop over the lanes.
#pragma once

#include "core/base/qotypes.h"
#include "core/particles/particlevaluestack.h"

constexpr u32 kParticleBatchLanes = 64;

struct TParticleBatch {
  // Float j of the temporaries, for lane p: columns[j * kParticleBatchLanes + p]. The
  // value sizes and offsets are the same in every lane and live in the call context.
  f32* columns = nullptr;
  u32 lanes = 0;
  f32* const* records = nullptr;
  u8* alive = nullptr;  // cleared for the lanes whose particle expires
  u32 time = 0;         // milliseconds of the step

  f32* Column(u32 stackFloat) const { return columns + static_cast<size_t>(stackFloat) * kParticleBatchLanes; }
};

// The floats of one lane's value, read across its columns: what a particle's own
// temporaries hold at a pointer.
struct TBatchLaneValue {
  const TParticleBatch* batch;
  u32 first;
  u32 lane;
  f32 operator[](u32 i) const { return batch->Column(first + i)[lane]; }
};
