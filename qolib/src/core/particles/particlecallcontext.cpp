/*
 * Packs loose floats into one local array for the pointer form of Push, so they land as a single
 * value in one slot.
 */
#include "core/particles/particlecallcontext.h"

bool TParticleCallContext::Push(f32 a) { return Push(&a, 1); }

bool TParticleCallContext::Push(f32 a, f32 b) {
  const f32 v[2] = {a, b};
  return Push(v, 2);
}

bool TParticleCallContext::Push(f32 a, f32 b, f32 c) {
  const f32 v[3] = {a, b, c};
  return Push(v, 3);
}

bool TParticleCallContext::Push(f32 a, f32 b, f32 c, f32 d) {
  const f32 v[4] = {a, b, c, d};
  return Push(v, 4);
}
