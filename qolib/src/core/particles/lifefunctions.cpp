/*
 * Lets rules read the step time, end a particle and print values. FAge and FExpire check their
 * arguments first and return false on a mismatch; their single form pushes one result, while the
 * batch form reserves a column and fills it lane by lane. A death goes to the particle in one form
 * and to the batch's alive flags in the other.
 */
#include "core/particles/lifefunctions.h"

#include "core/base/log.h"
#include "core/base/tstr.h"
#include "core/particles/particlebatch.h"

bool FAge::Evaluate(TParticleValueStack* particle, TParticleCallContext* c) {
  if (c->GetArgCount() != 0) return false;
  return c->Push(static_cast<f32>(particle->GetTime()));
}

bool FAge::EvaluateBatch(TParticleBatch* batch, TParticleCallContext* c) {
  u32 at;
  if (c->GetArgCount() != 0 || !c->Reserve(1, &at)) return false;
  f32* out = batch->Column(at);
  const f32 age = static_cast<f32>(batch->time);
  for (u32 p = 0; p < batch->lanes; ++p) out[p] = age;
  return true;
}

namespace {
bool IsOneScalar(const TParticleCallContext* c) { return c->GetArgCount() == 1 && c->GetArgSize(0) == 1; }
}  // namespace

bool FExpire::Evaluate(TParticleValueStack* particle, TParticleCallContext* c) {
  if (!IsOneScalar(c)) return false;
  if (*c->GetArg(0) == 0.0f) return c->Push(0.0f);
  particle->Kill();  // NaN counts as not 0
  return c->Push(1.0f);
}

bool FExpire::EvaluateBatch(TParticleBatch* batch, TParticleCallContext* c) {
  u32 at;
  if (!IsOneScalar(c) || !c->Reserve(1, &at)) return false;
  f32* v = batch->Column(at);
  for (u32 p = 0; p < batch->lanes; ++p) {
    // The result takes over the argument's column, so each lane is read before it is overwritten:
    // 2.5 clears alive and becomes 1.
    const bool due = v[p] != 0.0f;
    if (due) batch->alive[p] = 0;
    v[p] = due ? 1.0f : 0.0f;
  }
  return true;
}

bool FDebug::Evaluate(TParticleValueStack*, TParticleCallContext* c) {
  TStr text;
  for (u8 k = 0; k < c->GetArgCount(); ++k) {
    text.Append('(');
    const f32* v = c->GetArg(c->GetArgStart(k));
    for (u8 i = 0; i < c->GetArgSize(k); ++i) {
      if (i > 0) text.Append(',');
      text.Append(TStr::Format("%f", static_cast<f64>(v[i])));
    }
    text.Append(") ");
  }
  GetFailureHandler()->DebugPrint(TStr::Format("Particle Values: %s", text.CStr()).CStr());
  // Nothing is pushed, in line with the declared result size of 0.
  return true;
}
