// The fixed fields of an image file's headers: big-endian numbers.
#pragma once

#include "core/base/qotypes.h"

inline u32 BigEndian16(const u8* p) { return (u32(p[0]) << 8) | p[1]; }
inline u32 BigEndian32(const u8* p) { return (BigEndian16(p) << 16) | BigEndian16(p + 2); }
