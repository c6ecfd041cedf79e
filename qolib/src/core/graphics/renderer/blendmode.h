// The five blend modes (scripts name them kBlendNormal to kBlendMultiplicative).
#pragma once

#include "core/base/qotypes.h"

constexpr i32 kBlendNormal = 0;          // source over target by source alpha
constexpr i32 kBlendOpaque = 1;          // source replaces the target
constexpr i32 kBlendAdditiveAlpha = 2;   // source x alpha added to the target
constexpr i32 kBlendSubtractive = 3;     // target x (1 - source colour)
constexpr i32 kBlendMultiplicative = 4;  // target x source colour
