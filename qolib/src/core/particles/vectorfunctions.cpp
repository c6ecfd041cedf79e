/*
 * Builds vectors, replaces alphas, turns angles into directions and picks components, for one
 * particle through Evaluate or for many lanes through EvaluateBatch. Both forms of a function
 * share one argument check. In the batch forms Reserve yields the column where the arguments
 * begin, so results overwrite them in place.
 */
#include "core/particles/vectorfunctions.h"

#include "core/particles/particlebatch.h"

namespace {

bool VecFits(const TParticleCallContext* c) {
  u8 n = c->GetArgCount();
  // Floats are counted too, because Evaluate pushes n of them starting at the first argument.
  return n >= 1 && n <= 4 && c->GetArgFloats() >= n;
}

// The colour's width when the alpha after it is there, else 0.
u8 AlphaWidth(const TParticleCallContext* c) {
  u8 w = c->GetArgCount() > 0 ? c->GetArgSize(0) : 0;
  // A three-float colour and an alpha make 4 floats, more than w = 3, so 3 is returned; a
  // four-float colour alone gives 0.
  return w < 3 || c->GetArgFloats() <= w ? 0 : w;
}

bool RotationFits(const TParticleCallContext* c) { return c->GetArgCount() >= 1 && c->GetArgSize(0) == 1; }

void Rotation(f64 angle, f32* x, f32* y) {
  *x = static_cast<f32>(std::cos(angle));
  *y = static_cast<f32>(std::sin(angle));
}

}  // namespace

bool FVec::Evaluate(TParticleValueStack*, TParticleCallContext* c) {
  if (!VecFits(c)) return false;
  return c->Push(c->GetArg(0), c->GetArgCount());
}

bool FVec::EvaluateBatch(TParticleBatch*, TParticleCallContext* c) {
  // The scalars already sit one after another from the first argument's float on.
  u32 at;
  return VecFits(c) && c->Reserve(c->GetArgCount(), &at);
}

bool FAlpha::Evaluate(TParticleValueStack*, TParticleCallContext* c) {
  // The alpha is the first float after the colour: it must be there.
  const u8 w = AlphaWidth(c);
  if (w == 0) return false;
  const f32* a = c->GetArg(0);
  return c->Push(a[0], a[1], a[2], a[w]);
}

bool FAlpha::EvaluateBatch(TParticleBatch* batch, TParticleCallContext* c) {
  const u8 w = AlphaWidth(c);
  u32 at;
  if (w == 0 || !c->Reserve(4, &at)) return false;
  const f32* alpha = batch->Column(at + w);
  f32* out = batch->Column(at + 3);
  // After a three-float colour the alpha already lies in the fourth column; after a four-float one
  // it moves down from the fifth.
  if (out != alpha)
    for (u32 p = 0; p < batch->lanes; ++p) out[p] = alpha[p];
  return true;
}

bool F2dRotation::Evaluate(TParticleValueStack*, TParticleCallContext* c) {
  if (!RotationFits(c)) return false;
  f32 x, y;
  Rotation(*c->GetArg(0), &x, &y);
  return c->Push(x, y);
}

bool F2dRotation::EvaluateBatch(TParticleBatch* batch, TParticleCallContext* c) {
  u32 at;
  if (!RotationFits(c) || !c->Reserve(2, &at)) return false;
  f32* x = batch->Column(at);
  f32* y = batch->Column(at + 1);
  // The angle is passed by value, so its column can take the cosine.
  for (u32 p = 0; p < batch->lanes; ++p) Rotation(x[p], &x[p], &y[p]);
  return true;
}

bool FVIndex::Evaluate(TParticleValueStack*, TParticleCallContext* c) {
  if (c->GetArgCount() != 2 || c->GetArgSize(1) < 1) return false;
  u8 w = c->GetArgSize(0);
  const f32* a = c->GetArg(0);
  // Index 1 gives k = 0; index 0 wraps to 4294967295, so the single test against w refuses both
  // ends.
  u32 k = static_cast<u32>(TruncateToInt(a[w])) - 1u;
  if (k >= w) return false;
  return c->Push(a[k]);
}
