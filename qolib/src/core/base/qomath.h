#pragma once
// Float helpers of the engine's math: computed in double, rounded to f32.
#include "core/base/qotypes.h"

#include <cmath>

inline f32 QoSqrt(f32 v) { return static_cast<f32>(std::sqrt(static_cast<f64>(v))); }
inline f32 QoSin(f32 v) { return static_cast<f32>(std::sin(static_cast<f64>(v))); }
inline f32 QoCos(f32 v) { return static_cast<f32>(std::cos(static_cast<f64>(v))); }
inline f32 QoAbs(f32 v) { return v < 0.0f ? -v : v; }

constexpr f32 kQoEpsilon = 0.0001f;

// True when a and b differ by strictly less than kQoEpsilon.
inline bool QoNearlyEqual(f32 a, f32 b) { return a - kQoEpsilon < b && b < a + kQoEpsilon; }
