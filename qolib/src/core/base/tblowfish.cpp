/*
 * Enciphers eight-byte blocks with tables that depend on the key. The constructor copies the
 * initial tables, mixes the key into mP, then overwrites mP and mS with output of EncryptBlock.
 * The buffer methods load each block as two words, run the matching block method and store the
 * result in place.
 */
#include "core/base/tblowfish.h"

#include <cstring>

namespace {

u32 ReadBigEndian(const u8* p) {
  return (u32(p[0]) << 24) | (u32(p[1]) << 16) | (u32(p[2]) << 8) | u32(p[3]);
}

void WriteBigEndian(u8* p, u32 v) {
  p[0] = u8(v >> 24);
  p[1] = u8(v >> 16);
  p[2] = u8(v >> 8);
  p[3] = u8(v);
}

}  // namespace

TBlowfish::TBlowfish(const u8* key, u32 keyLength) {
  std::memcpy(mP, kInitP, sizeof(mP));
  std::memcpy(mS, kInitS, sizeof(mS));
  if (key != nullptr && keyLength > 0) {
    u32 j = 0;
    for (u32& p : mP) {
      u32 word = 0;
      // j runs on from word to word and wraps: with nine key bytes, the third word takes bytes 8,
      // 0, 1 and 2.
      for (int k = 0; k < 4; ++k) {
        word = (word << 8) | key[j];
        j = (j + 1) % keyLength;
      }
      p ^= word;
    }
  }
  u32 left = 0, right = 0;
  for (u32 i = 0; i < 18; i += 2) {
    // Each call already uses the entries replaced so far and the previous output, so this order
    // must not change.
    EncryptBlock(left, right);
    mP[i] = left;
    mP[i + 1] = right;
  }
  for (auto& box : mS) {
    for (u32 i = 0; i < 256; i += 2) {
      EncryptBlock(left, right);
      box[i] = left;
      box[i + 1] = right;
    }
  }
}

void TBlowfish::EncryptBlock(u32& left, u32& right) const {
  u32 l = left, r = right;
  for (int i = 0; i < 16; i += 2) {
    l ^= mP[i];
    r ^= Round(l);
    r ^= mP[i + 1];
    l ^= Round(r);
  }
  left = r ^ mP[17];
  right = l ^ mP[16];
}

void TBlowfish::DecryptBlock(u32& left, u32& right) const {
  u32 l = left, r = right;
  // The same rounds with mP taken backwards, 17 down to 2; entries 0 and 1 finish the block.
  for (int i = 17; i > 1; i -= 2) {
    l ^= mP[i];
    r ^= Round(l);
    r ^= mP[i - 1];
    l ^= Round(r);
  }
  left = r ^ mP[0];
  right = l ^ mP[1];
}

void TBlowfish::EncryptBuffer(u8* data, u32 size) const {
  for (u32 at = 0; at + kBlockSize <= size; at += kBlockSize) {
    u32 l = ReadBigEndian(data + at), r = ReadBigEndian(data + at + 4);
    EncryptBlock(l, r);
    WriteBigEndian(data + at, l);
    WriteBigEndian(data + at + 4, r);
  }
}

void TBlowfish::DecryptBuffer(u8* data, u32 size) const {
  for (u32 at = 0; at + kBlockSize <= size; at += kBlockSize) {
    u32 l = ReadBigEndian(data + at), r = ReadBigEndian(data + at + 4);
    DecryptBlock(l, r);
    WriteBigEndian(data + at, l);
    WriteBigEndian(data + at + 4, r);
  }
}
