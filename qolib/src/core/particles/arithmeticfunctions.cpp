/*
 * Evaluates arithmetic, comparison and distance functions on particle values, for one particle
 * (Evaluate) or for all lanes of a batch (EvaluateBatch). Both forms of a function run the same
 * check on argument count and widths, and return false before any result is written when it fails.
 * The single form builds its result apart and pushes it; the batch form gets from Reserve the
 * column where its arguments begin and writes the result over them.
 */
#include "core/particles/arithmeticfunctions.h"

#include "core/particles/particlebatch.h"

namespace {

// The width of a call's first argument when the checks pass, else -1.
int PairwiseWidth(const TParticleCallContext* c) {
  if (c->GetArgCount() != 2) return -1;
  // The second argument may be wider, its extra components being ignored: widths 2 and 3 give 2,
  // but 3 and 2 fail. The upper limit keeps the result within the callers' fixed arrays.
  u8 w = c->GetArgSize(0);
  if (w > kParticleMaxComputed || c->GetArgSize(1) < w) return -1;
  return w;
}

int ScaleWidth(const TParticleCallContext* c) {
  if (c->GetArgCount() != 2 || c->GetArgSize(1) != 1) return -1;
  u8 w = c->GetArgSize(0);
  return w > kParticleMaxComputed ? -1 : w;
}

bool IsScalarPair(const TParticleCallContext* c) {
  return c->GetArgCount() == 2 && c->GetArgSize(0) == 1 && c->GetArgSize(1) == 1;
}

int OneArgWidth(const TParticleCallContext* c) {
  if (c->GetArgCount() != 1) return -1;
  u8 w = c->GetArgSize(0);
  return w > kParticleMaxComputed ? -1 : w;
}

}  // namespace

template <class T>
bool TPairwiseFunction<T>::Evaluate(TParticleValueStack*, TParticleCallContext* c) {
  const int w = PairwiseWidth(c);
  if (w < 0) return false;
  const f32* a = c->GetArg(0);
  // Arguments lie back to back, so the second starts right after the first one's w floats.
  const f32* b = a + w;
  f32 out[kParticleMaxComputed];
  for (int i = 0; i < w; ++i) out[i] = static_cast<f32>(T::Apply(a[i], b[i]));
  return c->Push(out, static_cast<u8>(w));
}

template <class T>
bool TPairwiseFunction<T>::EvaluateBatch(TParticleBatch* batch, TParticleCallContext* c) {
  const int w = PairwiseWidth(c);
  u32 at;
  // The width is tested first, so a rejected call never reaches Reserve with -1 cast to a u8.
  if (w < 0 || !c->Reserve(static_cast<u8>(w), &at)) return false;
  for (int i = 0; i < w; ++i) {
    const f32* a = batch->Column(at + i);
    const f32* b = batch->Column(at + w + i);
    // The result shares the first argument's column. That holds because lane p is read before it
    // is written, and the second argument's columns start at w, beyond every result column.
    f32* out = batch->Column(at + i);
    for (u32 p = 0; p < batch->lanes; ++p) out[p] = static_cast<f32>(T::Apply(a[p], b[p]));
  }
  return true;
}

template <class T>
bool TScaleFunction<T>::Evaluate(TParticleValueStack*, TParticleCallContext* c) {
  const int w = ScaleWidth(c);
  if (w < 0) return false;
  const f32* a = c->GetArg(0);
  // The scalar follows the vector directly: for a vector of width 3 it is a[3].
  f64 s = a[w];
  f32 out[kParticleMaxComputed];
  for (int i = 0; i < w; ++i) out[i] = static_cast<f32>(T::Apply(a[i], s));
  return c->Push(out, static_cast<u8>(w));
}

template <class T>
bool TScaleFunction<T>::EvaluateBatch(TParticleBatch* batch, TParticleCallContext* c) {
  const int w = ScaleWidth(c);
  u32 at;
  if (w < 0 || !c->Reserve(static_cast<u8>(w), &at)) return false;
  // This column lies just past the w result columns, so the scalar stays intact while each
  // component is overwritten.
  const f32* s = batch->Column(at + w);
  for (int i = 0; i < w; ++i) {
    f32* a = batch->Column(at + i);
    for (u32 p = 0; p < batch->lanes; ++p) a[p] = static_cast<f32>(T::Apply(a[p], s[p]));
  }
  return true;
}

template <class T>
bool TCompareFunction<T>::Evaluate(TParticleValueStack*, TParticleCallContext* c) {
  if (!IsScalarPair(c)) return false;
  const f32* a = c->GetArg(0);
  return c->Push(T::Apply(a[0], a[1]) ? 1.0f : 0.0f);
}

template <class T>
bool TCompareFunction<T>::EvaluateBatch(TParticleBatch* batch, TParticleCallContext* c) {
  u32 at;
  if (!IsScalarPair(c) || !c->Reserve(1, &at)) return false;
  // Holds the left operand on entry and the 1 or 0 result on return.
  f32* a = batch->Column(at);
  const f32* b = batch->Column(at + 1);
  for (u32 p = 0; p < batch->lanes; ++p) a[p] = T::Apply(a[p], b[p]) ? 1.0f : 0.0f;
  return true;
}

// The template bodies are visible only in this file, so an operation used elsewhere needs its
// instantiation here.
template class TPairwiseFunction<FAdd>;
template class TPairwiseFunction<FSub>;
template class TScaleFunction<FMul>;
template class TScaleFunction<FDiv>;
template class TCompareFunction<FLt>;
template class TCompareFunction<FLe>;

bool FUnm::Evaluate(TParticleValueStack*, TParticleCallContext* c) {
  const int w = OneArgWidth(c);
  if (w < 0) return false;
  const f32* a = c->GetArg(0);
  f32 out[kParticleMaxComputed];
  for (int i = 0; i < w; ++i) out[i] = -a[i];
  return c->Push(out, static_cast<u8>(w));
}

bool FUnm::EvaluateBatch(TParticleBatch* batch, TParticleCallContext* c) {
  const int w = OneArgWidth(c);
  u32 at;
  if (w < 0 || !c->Reserve(static_cast<u8>(w), &at)) return false;
  for (int i = 0; i < w; ++i) {
    f32* a = batch->Column(at + i);
    for (u32 p = 0; p < batch->lanes; ++p) a[p] = -a[p];
  }
  return true;
}

bool FTimeScale::Evaluate(TParticleValueStack* particle, TParticleCallContext* c) {
  const int w = OneArgWidth(c);
  if (w < 0) return false;
  const f32* v = c->GetArg(0);
  // Narrowed to f32 before widening, as in the batch form, so both scale by the same value: 0.1
  // enters as about 0.1000000015.
  f64 t = static_cast<f32>(particle->GetTime());
  f32 out[kParticleMaxComputed];
  for (int i = 0; i < w; ++i) out[i] = Apply(v[i], t);
  return c->Push(out, static_cast<u8>(w));
}

bool FTimeScale::EvaluateBatch(TParticleBatch* batch, TParticleCallContext* c) {
  const int w = OneArgWidth(c);
  u32 at;
  if (w < 0 || !c->Reserve(static_cast<u8>(w), &at)) return false;
  f64 t = static_cast<f32>(batch->time);
  for (int i = 0; i < w; ++i) {
    f32* v = batch->Column(at + i);
    for (u32 p = 0; p < batch->lanes; ++p) v[p] = Apply(v[p], t);
  }
  return true;
}

namespace {

// Over one particle's floats or one lane's across the columns.
template <class V>
f32 Distance(V a, V b, u8 w) {
  f64 sum = 0.0;
  for (u8 i = 0; i < w; ++i) {
    // Each difference is rounded to f32, while the squares are summed in f64. From (0, 0) to (3,
    // 4) the sum is 25 and the result 5; width 0 gives 0.
    f64 d = static_cast<f32>(static_cast<f64>(a[i]) - b[i]);
    sum += d * d;
  }
  return static_cast<f32>(std::sqrt(sum));
}

// No upper width limit is needed, since the result is a single float and no fixed array is filled.
bool DistanceFits(const TParticleCallContext* c) {
  return c->GetArgCount() == 2 && c->GetArgSize(1) >= c->GetArgSize(0);
}

}  // namespace

bool FDistance::Evaluate(TParticleValueStack*, TParticleCallContext* c) {
  if (!DistanceFits(c)) return false;
  u8 w = c->GetArgSize(0);
  const f32* a = c->GetArg(0);
  return c->Push(Distance(a, a + w, w));
}

bool FDistance::EvaluateBatch(TParticleBatch* batch, TParticleCallContext* c) {
  if (!DistanceFits(c)) return false;
  u8 w = c->GetArgSize(0);
  u32 at;
  if (!c->Reserve(1, &at)) return false;
  f32* out = batch->Column(at);
  // The output column is also the first argument's first column, so a lane's distance must be
  // complete before it is stored.
  for (u32 p = 0; p < batch->lanes; ++p)
    out[p] = Distance(TBatchLaneValue{batch, at, p}, TBatchLaneValue{batch, at + w, p}, w);
  return true;
}
