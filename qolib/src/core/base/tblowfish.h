// TBlowfish: the published Blowfish block cipher (64-bit blocks, 16 rounds). Blocks are
// two big-endian 32-bit words, the first four bytes being the left half.
#pragma once

#include "core/base/qotypes.h"

class TBlowfish {
 public:
  static constexpr u32 kBlockSize = 8;
  static constexpr u32 kMaxKeyBytes = 72;  // bytes past 72 cannot reach the P-array

  // Runs the key schedule. Key bytes are applied cyclically; an empty key leaves the
  // initial P-array as it is before the schedule encrypts it into place.
  TBlowfish(const u8* key, u32 keyLength);

  void EncryptBlock(u32& left, u32& right) const;
  void DecryptBlock(u32& left, u32& right) const;
  // Electronic-codebook mode in place; size must be a multiple of kBlockSize
  // (a trailing partial block is left untouched).
  void EncryptBuffer(u8* data, u32 size) const;
  void DecryptBuffer(u8* data, u32 size) const;

  // Size of the last output the cipher wrapper wrote.
  u32 GetLastSize() const { return mLastSize; }
  void SetLastSize(u32 size) { mLastSize = size; }

 private:
  static const u32 kInitP[18];
  static const u32 kInitS[4][256];

  u32 Round(u32 x) const {
    return ((mS[0][x >> 24] + mS[1][(x >> 16) & 0xFF]) ^ mS[2][(x >> 8) & 0xFF]) + mS[3][x & 0xFF];
  }

  u32 mS[4][256];
  u32 mP[18];
  u32 mLastSize = 0;
};
