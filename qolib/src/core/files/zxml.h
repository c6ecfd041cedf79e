// Packed XML ("ZXML"): "ZXML", u32 packed size, u32 unpacked size (little-endian),
// then the zlib stream of the XML text from byte 12.
#pragma once

#include <string>

#include "core/base/qotypes.h"

constexpr u32 kZxmlHeaderSize = 12;
// Documents are configuration and data texts; nothing real comes near this.
constexpr u32 kZxmlMaxUnpacked = 64u << 20;

bool IsZxml(const u8* data, i32 length);
// Unpacks a block of length bytes into out. False, with a log line, when the header's
// packed size reaches past the block, the unpacked size is above the cap, or zlib does
// not give exactly the stated number of bytes.
bool UnpackZxml(const u8* data, i32 length, std::string* out);
