// Helpers of the high-score client's local file.
#pragma once

#include "core/base/tstr.h"

// Four accumulator bytes; byte i is XORed into accumulator i mod 4; read little-endian.
u32 HiscoreChecksum(const u8* data, u32 size);
