#include "core/particles/vectorfunctions.h"

bool FVec::Evaluate(TParticleValueStack*, TParticleCallContext* c) {
  u8 n = c->GetArgCount();
  if (n < 1 || n > 4 || c->GetArgFloats() < n) return false;
  return c->Push(c->GetArg(0), n);
}

bool FAlpha::Evaluate(TParticleValueStack*, TParticleCallContext* c) {
  u8 w = c->GetArgCount() > 0 ? c->GetArgSize(0) : 0;
  // The alpha is the first float after the colour: it must be there.
  if (w < 3 || c->GetArgFloats() <= w) return false;
  const f32* a = c->GetArg(0);
  return c->Push(a[0], a[1], a[2], a[w]);
}

bool F2dRotation::Evaluate(TParticleValueStack*, TParticleCallContext* c) {
  if (c->GetArgCount() < 1 || c->GetArgSize(0) != 1) return false;
  f64 angle = *c->GetArg(0);
  return c->Push(static_cast<f32>(std::cos(angle)), static_cast<f32>(std::sin(angle)));
}

bool FVIndex::Evaluate(TParticleValueStack*, TParticleCallContext* c) {
  if (c->GetArgCount() != 2 || c->GetArgSize(1) < 1) return false;
  u8 w = c->GetArgSize(0);
  const f32* a = c->GetArg(0);
  u32 k = static_cast<u32>(TruncateToInt(a[w])) - 1u;
  if (k >= w) return false;
  return c->Push(a[k]);
}
