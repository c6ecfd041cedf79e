// Globally unique identifiers as four u32 words, taken in memory order from the
// 16-byte system GUID (each word read little-endian).
#pragma once

#include "core/base/qotypes.h"
#include "core/base/tstr.h"

// A fresh GUID. When the system cannot make one, the words come from a process-wide
// generator seeded from the clock instead, and the result is false.
bool GenerateGuid(u32 out[4]);

// A fresh GUID as 32 lower-case hexadecimal digits ("%08x" of each word).
TStr GenerateGuidString();
