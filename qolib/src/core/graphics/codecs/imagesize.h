// Size rules shared by the image readers: the square power-of-two buffer they deliver,
// and the sanity limits checked before any pixel buffer is allocated.
#pragma once

#include "core/base/qotypes.h"

// Largest image side any reader accepts. The renderer refuses sides above 1024 unless a
// texture is "slow"; this cap only keeps a lying header from asking for gigabytes.
constexpr u32 kMaxImageSide = 8192;
// Largest decoded buffer in bytes (an 8192 x 8192 square of 4-byte pixels).
constexpr u64 kMaxImageBytes = 256ull * 1024 * 1024;

// The smallest power of two (1, 2, 4, ...) not below the larger of w and h.
u32 SquareSide(u32 w, u32 h);

// True when a w x h image fits the limits and its square buffer of bytesPerPixel-byte
// pixels (rows of S pixels) does too; *side and *bytes receive S and the buffer size.
// Zero sides are refused.
bool CheckImageSize(u64 w, u64 h, u32 bytesPerPixel, u32* side, u64* bytes);

// malloc of a square buffer of side S with the part outside the w x h image zeroed (the
// image area is left for the decoder to write); null when out of memory.
u8* AllocImageBuffer(u32 side, u32 bytesPerPixel, u32 w, u32 h);
