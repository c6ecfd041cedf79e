// The particle random generator shared by every particle system of the process.
#pragma once

#include "core/base/qotypes.h"
#include "core/base/tmersennetwister.h"

// Created by the first particle system, deleted by the last one.
extern TMersenneTwister* gParticleRandom;

// The generator, created with its default seed when no system made it yet.
TMersenneTwister& GetParticleRandom();

// [0, 1) from one 32-bit output; the largest value is 0.99999994.
f32 RandomFloat();
// [0, 1) with 53 bits from two outputs.
f64 RandomDouble();
// An integer in lo..hi.
i32 RandomRange(i32 lo, i32 hi);

// The float form of one output, for functions that draw in place.
inline f32 RandomFloatFrom(u32 bits) {
  return static_cast<f32>(static_cast<f64>(bits) * 2.3283063671497593e-10);
}
