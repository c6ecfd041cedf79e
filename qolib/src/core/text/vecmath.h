// Float-to-integer conversions of the text code: saturating, NaN gives 0, so a wild
// scale or coordinate can never make an out-of-range conversion.
#pragma once

#include <cmath>

#include "core/base/qotypes.h"

inline i32 VecTrunc(f64 v)
{
	if (!(v == v))
		return 0;
	if (v >= 2147483647.0)
		return 2147483647;
	if (v <= -2147483648.0)
		return -2147483647 - 1;
	return static_cast<i32>(v);
}

// Rounds halves away from zero.
inline i32 VecRound(f64 v)
{
	return VecTrunc(v < 0 ? v - 0.5 : v + 0.5);
}

inline i32 VecClamp(i32 v, i32 lo, i32 hi)
{
	return v < lo ? lo : (v > hi ? hi : v);
}
