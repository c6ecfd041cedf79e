#include "core/particles/curvefunctions.h"

#include "core/particles/particlebatch.h"

namespace {

// The width of the keys when the call's arguments fit, else 0.
u8 FadeWidth(const TParticleCallContext* c) {
  u8 n = c->GetArgCount();
  if (n < 2 || c->GetArgSize(0) < 1) return 0;
  u8 w = c->GetArgSize(1);
  return w < 1 || w > kParticleMaxComputed ? 0 : w;
}

// The faded value of w floats from the arguments f (one particle's floats or one lane's
// across the columns): the key the time falls after, or between two keys. Nothing at
// or past end is read.
template <class V>
void Fade(const V& f, u32 firstKey, u32 end, u8 w, f32* out) {
  f64 t = f[0];
  if (t < 0.0) t = 0.0;
  u32 key = firstKey;
  for (;;) {
    u32 at = key + w;  // the duration after the current key
    if (at >= end) break;
    f64 d = f[at];
    u32 next = at + 1;
    bool haveNext = next + w <= end;
    if (d <= t || std::isnan(d) || std::isnan(t)) {
      // A list that ends in a duration holds its last key.
      if (!haveNext) break;
      t -= d;
      key = next;
      continue;
    }
    if (!haveNext) break;
    f64 k = t / d;
    for (u8 i = 0; i < w; ++i) {
      f64 a = f[key + i];
      out[i] = static_cast<f32>(a + (static_cast<f64>(f[next + i]) - a) * k);
    }
    return;
  }
  for (u8 i = 0; i < w; ++i) out[i] = f[key + i];
}

}  // namespace

bool FFade::Evaluate(TParticleValueStack*, TParticleCallContext* c) {
  const u8 w = FadeWidth(c);
  if (w == 0) return false;
  f32 out[kParticleMaxComputed];
  Fade(c->GetArg(0), c->GetArgStart(1), c->GetArgFloats(), w, out);
  return c->Push(out, w);
}

bool FFade::EvaluateBatch(TParticleBatch* batch, TParticleCallContext* c) {
  const u8 w = FadeWidth(c);
  if (w == 0) return false;  // the arguments read below exist only then
  // Read before the result's room is taken: taking it moves the window.
  const u32 firstKey = c->GetArgStart(1), end = c->GetArgFloats();
  u32 at;
  if (!c->Reserve(w, &at)) return false;
  for (u32 p = 0; p < batch->lanes; ++p) {
    f32 out[kParticleMaxComputed];
    Fade(TBatchLaneValue{batch, at, p}, firstKey, end, w, out);
    for (u8 i = 0; i < w; ++i) batch->Column(at + i)[p] = out[i];
  }
  return true;
}

template <class T>
bool TCycleFunction<T>::Evaluate(TParticleValueStack*, TParticleCallContext* c) {
  if (c->GetArgCount() != 3) return false;
  u8 w = c->GetArgSize(0);
  if (c->GetArgSize(1) != w || c->GetArgSize(2) < 1 || w < 1) return false;
  const f32* a = c->GetArg(0);
  f32 m = a[w * 2];
  f32 steps = T::Steps(m);
  f32 j = static_cast<f32>(mCounter);
  // A cycle without steps (a closed cycle of one value) stays at its start instead of
  // dividing by zero.
  f32 frac = steps == 0.0f ? 0.0f : static_cast<f32>(static_cast<f64>(j) / steps);
  f32 result = static_cast<f32>(a[0] + (static_cast<f64>(a[w]) - a[0]) * frac);
  ++mCounter;
  if (static_cast<f32>(mCounter) >= m) mCounter = 0;  // a NaN count never resets
  return c->Push(result);
}

template class TCycleFunction<FOpenCycle>;
template class TCycleFunction<FClosedCycle>;
