/*
 * Draws random values for particle expressions. Each Evaluate checks its arguments first and
 * returns false without pushing when they do not fit; otherwise it pushes one value.
 */
#include "core/particles/randomfunctions.h"

#include "core/particles/particlerandom.h"

bool FRange::Evaluate(TParticleValueStack*, TParticleCallContext* c) {
  if (c->GetArgCount() != 2) return false;
  u8 w = c->GetArgSize(0);
  if (c->GetArgSize(1) != w || w > kParticleMaxComputed) return false;
  const f32* a = c->GetArg(0);
  // The second argument's floats follow the first's directly.
  const f32* b = a + w;
  f32 out[kParticleMaxComputed];
  for (u8 i = 0; i < w; ++i) {
    // With a = (0, 10), b = (4, 20) and draws 0.5 and 0.25 the result is (2, 12.5).
    f64 r = RandomFloat();
    out[i] = static_cast<f32>((static_cast<f64>(b[i]) - a[i]) * r + a[i]);
  }
  return c->Push(out, w);
}

bool FPick::Evaluate(TParticleValueStack*, TParticleCallContext* c) {
  u8 n = c->GetArgCount();
  if (n == 0) return false;
  i32 k = RandomRange(0, n - 1);
  if (k < 0 || k >= n) return false;
  u8 slot = static_cast<u8>(k);
  return c->Push(c->GetArg(c->GetArgStart(slot)), c->GetArgSize(slot));
}

bool F2dRadius::Evaluate(TParticleValueStack*, TParticleCallContext* c) {
  u8 n = c->GetArgCount();
  if (n == 0 || c->GetArgSize(0) != 1) return false;
  if (n == 2 && c->GetArgSize(1) != 2) return false;
  f64 r = *c->GetArg(0);
  f32 u = RandomFloat();
  // A draw of 0.25 becomes half of pi, a quarter turn, so radius 2 gives about (0, 2).
  f32 theta = static_cast<f32>(static_cast<f64>(u + u) * 3.1415927410125732);
  f64 cs = static_cast<f32>(std::cos(static_cast<f64>(theta)));
  f64 sn = static_cast<f32>(std::sin(static_cast<f64>(theta)));
  return c->Push(static_cast<f32>(r * cs), static_cast<f32>(r * sn));
}
