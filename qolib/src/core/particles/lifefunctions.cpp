#include "core/particles/lifefunctions.h"

#include "core/base/log.h"
#include "core/base/tstr.h"

bool FAge::Evaluate(TParticleValueStack* particle, TParticleCallContext* c) {
  if (c->GetArgCount() != 0) return false;
  return c->Push(static_cast<f32>(particle->GetTime()));
}

bool FExpire::Evaluate(TParticleValueStack* particle, TParticleCallContext* c) {
  if (c->GetArgCount() != 1 || c->GetArgSize(0) != 1) return false;
  if (*c->GetArg(0) == 0.0f) return c->Push(0.0f);
  particle->Kill();  // NaN counts as not 0
  return c->Push(1.0f);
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
  return true;
}
