/*
 * Draws floats, doubles and ranged integers from one lazily created generator, so every draw
 * shifts the sequence for later callers: a float takes one output, a double or a ranged integer
 * two.
 */
#include "core/particles/particlerandom.h"

#include <cmath>

TMersenneTwister* gParticleRandom = nullptr;

TMersenneTwister& GetParticleRandom() {
  if (!gParticleRandom) gParticleRandom = new TMersenneTwister();
  return *gParticleRandom;
}

f32 RandomFloat() { return RandomFloatFrom(GetParticleRandom().Next()); }

f64 RandomDouble() {
  TMersenneTwister& r = GetParticleRandom();
  u32 a = r.Next() >> 5;
  u32 b = r.Next() >> 6;
  // 27 high bits times 2^26 plus 26 low bits, over 2^53.
  return (static_cast<f64>(a) * 67108864.0 + static_cast<f64>(b)) * (1.0 / 9007199254740992.0);
}

i32 RandomRange(i32 lo, i32 hi) {
  // For 1..6 the span is 6, so a draw of 0.99 gives 1 + trunc(5.94) = 6.
  f64 span = static_cast<f64>(hi) - static_cast<f64>(lo) + 1.0;
  f64 v = static_cast<f64>(lo) + std::trunc(RandomDouble() * span);
  // An empty or reversed range can step outside the integers; keep the result defined.
  if (!(v >= -2147483648.0)) return INT32_MIN;
  if (v > 2147483647.0) return INT32_MAX;
  return static_cast<i32>(v);
}
