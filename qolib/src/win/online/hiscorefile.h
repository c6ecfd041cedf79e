// Helpers of the high-score client's local file.
#pragma once

#include <vector>

#include "core/base/tstr.h"

// Four accumulator bytes; byte i is XORed into accumulator i mod 4; read little-endian.
u32 HiscoreChecksum(const u8* data, u32 size);
// Writes the bytes to a temporary file beside the path with that mode and renames it over
// the path, so a crash never leaves half a file. False when anything failed.
bool WriteWholeFile(const TStr& path, const std::vector<u8>& bytes, u32 mode);
