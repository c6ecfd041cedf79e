#include "core/particles/arithmeticfunctions.h"

template <class T>
bool TPairwiseFunction<T>::Evaluate(TParticleValueStack*, TParticleCallContext* c) {
  if (c->GetArgCount() != 2) return false;
  u8 w = c->GetArgSize(0);
  if (w > kParticleMaxComputed || c->GetArgSize(1) < w) return false;
  const f32* a = c->GetArg(0);
  const f32* b = a + w;
  f32 out[kParticleMaxComputed];
  for (u8 i = 0; i < w; ++i) out[i] = static_cast<f32>(T::Apply(a[i], b[i]));
  return c->Push(out, w);
}

template <class T>
bool TScaleFunction<T>::Evaluate(TParticleValueStack*, TParticleCallContext* c) {
  if (c->GetArgCount() != 2 || c->GetArgSize(1) != 1) return false;
  u8 w = c->GetArgSize(0);
  if (w > kParticleMaxComputed) return false;
  const f32* a = c->GetArg(0);
  f64 s = a[w];
  f32 out[kParticleMaxComputed];
  for (u8 i = 0; i < w; ++i) out[i] = static_cast<f32>(T::Apply(a[i], s));
  return c->Push(out, w);
}

template <class T>
bool TCompareFunction<T>::Evaluate(TParticleValueStack*, TParticleCallContext* c) {
  if (c->GetArgCount() != 2 || c->GetArgSize(0) != 1 || c->GetArgSize(1) != 1) return false;
  const f32* a = c->GetArg(0);
  return c->Push(T::Apply(a[0], a[1]) ? 1.0f : 0.0f);
}

template class TPairwiseFunction<FAdd>;
template class TPairwiseFunction<FSub>;
template class TScaleFunction<FMul>;
template class TScaleFunction<FDiv>;
template class TCompareFunction<FLt>;
template class TCompareFunction<FLe>;

bool FUnm::Evaluate(TParticleValueStack*, TParticleCallContext* c) {
  if (c->GetArgCount() != 1) return false;
  u8 w = c->GetArgSize(0);
  if (w > kParticleMaxComputed) return false;
  const f32* a = c->GetArg(0);
  f32 out[kParticleMaxComputed];
  for (u8 i = 0; i < w; ++i) out[i] = -a[i];
  return c->Push(out, w);
}

bool FTimeScale::Evaluate(TParticleValueStack* particle, TParticleCallContext* c) {
  if (c->GetArgCount() != 1) return false;
  u8 w = c->GetArgSize(0);
  if (w > kParticleMaxComputed) return false;
  const f32* v = c->GetArg(0);
  f64 t = static_cast<f32>(particle->GetTime());
  f32 out[kParticleMaxComputed];
  for (u8 i = 0; i < w; ++i) out[i] = static_cast<f32>(static_cast<f64>(v[i]) * t / 1000.0);
  return c->Push(out, w);
}

bool FDistance::Evaluate(TParticleValueStack*, TParticleCallContext* c) {
  if (c->GetArgCount() != 2) return false;
  u8 w = c->GetArgSize(0);
  if (c->GetArgSize(1) < w) return false;
  const f32* a = c->GetArg(0);
  const f32* b = a + w;
  f64 sum = 0.0;
  for (u8 i = 0; i < w; ++i) {
    f64 d = static_cast<f32>(static_cast<f64>(a[i]) - b[i]);
    sum += d * d;
  }
  return c->Push(static_cast<f32>(std::sqrt(sum)));
}
