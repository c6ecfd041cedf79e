// Base64 with the standard alphabet (A-Z, a-z, 0-9, "+", "/") and "=" padding.
#pragma once

#include "core/base/qotypes.h"

// 4 x ceil(size / 3); saturates at the largest u32 rather than wrapping.
u32 Base64EncodedLength(u32 size);
// Writes Base64EncodedLength(size) characters, no terminator; returns that count.
u32 Base64Encode(char* out, const u8* in, u32 size);

// 3 x (size rounded up to a multiple of 4) / 4: room for what Base64Decode writes.
u32 Base64DecodedLength(u32 size);
// Decodes without validating: missing final "=" characters are supplied, and a character
// outside the alphabet counts as zero bits. Returns the bytes written.
u32 Base64Decode(u8* out, const char* in, u32 size);
// True when Base64Decode would read a well-formed text: alphabet characters only, then at
// most the "=" that complete the last group (which may also be left off), and no group
// of a single character.
bool Base64IsValid(const char* in, u32 size);
