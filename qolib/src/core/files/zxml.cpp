/*
 * Recognises a packed XML block by its magic and inflates it with zlib into a string. The header's
 * two sizes are checked before the output is allocated and the inflated length afterwards, so the
 * caller gets either the whole text with true or an empty string with false.
 */
#include "core/files/zxml.h"

#include <cstring>
#include <zlib.h>

#include "core/base/log.h"

static u32 ReadU32(const u8* p) {
  return (u32)p[0] | (u32)p[1] << 8 | (u32)p[2] << 16 | (u32)p[3] << 24;
}

bool IsZxml(const u8* data, i32 length) {
  return data && length >= 4 && memcmp(data, "ZXML", 4) == 0;
}

bool UnpackZxml(const u8* data, i32 length, std::string* out) {
  out->clear();
  if (!IsZxml(data, length) || (u32)length < kZxmlHeaderSize) {
    LogPrintf("Packed XML: block of %d bytes is too short for its header", length);
    return false;
  }
  u32 packed = ReadU32(data + 4);
  u32 unpacked = ReadU32(data + 8);
  // The test above made length at least 12, so the subtraction cannot wrap; a 20-byte block may
  // state at most 8 packed bytes.
  if (packed > (u32)length - kZxmlHeaderSize) {
    LogPrintf("Packed XML: packed size %u reaches past the block (%d bytes)", packed, length);
    return false;
  }
  if (unpacked > kZxmlMaxUnpacked) {
    LogPrintf("Packed XML: unpacked size %u is above the limit of %u bytes", unpacked,
              kZxmlMaxUnpacked);
    return false;
  }
  out->resize(unpacked);
  uLongf destLength = unpacked;
  Bytef dummy;
  Bytef* dest = unpacked ? (Bytef*)out->data() : &dummy;
  int result = uncompress(dest, &destLength, data + kZxmlHeaderSize, packed);
  if (result != Z_OK || destLength != unpacked) {
    LogPrintf("Packed XML: damaged stream (zlib result %d, %lu of %u bytes)", result,
              (unsigned long)destLength, unpacked);
    out->clear();
    return false;
  }
  return true;
}
