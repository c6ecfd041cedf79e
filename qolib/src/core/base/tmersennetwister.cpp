/*
 * Produces pseudo-random 32-bit words from an array of 624 state words. Seeding fills the array
 * and sets mIndex to its end, so the first Next call regenerates the array before drawing. Each
 * draw then takes one word and scrambles it, until the array is used up and regenerated again.
 * GetState and SetState copy the index along with the words, so a restored generator continues at
 * the same draw.
 */
#include "core/base/tmersennetwister.h"

#include <cstring>

namespace {

constexpr u32 kMiddle = 397;
constexpr u32 kMatrixA = 0x9908B0DFu;
constexpr u32 kUpperMask = 0x80000000u;
constexpr u32 kLowerMask = 0x7FFFFFFFu;

inline u32 Twist(u32 upper, u32 lower) {
  u32 y = (upper & kUpperMask) | (lower & kLowerMask);
  return (y >> 1) ^ ((y & 1u) ? kMatrixA : 0u);
}

const u32 kDefaultKey[4] = {0xD4C4CF4Bu, 0x3E2019A7u, 0xE6489797u, 0x5746FCB5u};

}  // namespace

TMersenneTwister::TMersenneTwister() : mIndex(kStateWords + 1) { SeedByArray(kDefaultKey, 4); }

void TMersenneTwister::Seed(u32 seed) {
  mState[0] = seed;
  for (u32 i = 1; i < kStateWords; ++i) mState[i] = 1812433253u * (mState[i - 1] ^ (mState[i - 1] >> 30)) + i;
  mIndex = kStateWords;
}

void TMersenneTwister::SeedByArray(const u32* key, i32 length) {
  static const u32 kEmptyKey[1] = {0};
  if (key == nullptr || length <= 0) {
    key = kEmptyKey;
    length = 1;
  }
  const u32 keyLength = static_cast<u32>(length);
  Seed(19650218u);
  u32 i = 1, j = 0;
  // Runs for the larger of the two lengths, so each key word is used at least once; a shorter key
  // repeats.
  for (u32 k = keyLength > kStateWords ? keyLength : kStateWords; k > 0; --k) {
    mState[i] = (mState[i] ^ ((mState[i - 1] ^ (mState[i - 1] >> 30)) * 1664525u)) + key[j] + j;
    ++i;
    ++j;
    if (i >= kStateWords) {
      // Word 0 takes a copy of the last word, because the next step reads mState[i - 1] with i =
      // 1.
      mState[0] = mState[kStateWords - 1];
      i = 1;
    }
    if (j >= keyLength) j = 0;
  }
  for (u32 k = kStateWords - 1; k > 0; --k) {
    mState[i] = (mState[i] ^ ((mState[i - 1] ^ (mState[i - 1] >> 30)) * 1566083941u)) - i;
    ++i;
    if (i >= kStateWords) {
      mState[0] = mState[kStateWords - 1];
      i = 1;
    }
  }
  mState[0] = 0x80000000u;  // non-zero initial state guaranteed
}

void TMersenneTwister::Regenerate() {
  // Split so that no index needs a modulo: k + kMiddle wraps after the first loop.
  u32 k = 0;
  // Works in place: the first 227 words combine with old words, the later ones with words already
  // renewed, so the order matters.
  for (; k < kStateWords - kMiddle; ++k) mState[k] = mState[k + kMiddle] ^ Twist(mState[k], mState[k + 1]);
  for (; k < kStateWords - 1; ++k)
    mState[k] = mState[k + kMiddle - kStateWords] ^ Twist(mState[k], mState[k + 1]);
  mState[k] = mState[kMiddle - 1] ^ Twist(mState[k], mState[0]);
  mIndex = 0;
}

u32 TMersenneTwister::Next() {
  if (mIndex >= kStateWords) Regenerate();
  u32 y = mState[mIndex++];
  // These steps change only the returned value; the state word stays as it is.
  y ^= y >> 11;
  y ^= (y << 7) & 0x9D2C5680u;
  y ^= (y << 15) & 0xEFC60000u;
  y ^= y >> 18;
  return y;
}

u32 TMersenneTwister::GetState(u32* buffer, u32 size) const {
  if (buffer == nullptr || size < kSavedStateBytes) return kSavedStateBytes;
  buffer[0] = mIndex;
  std::memcpy(buffer + 1, mState, sizeof(mState));
  return 0;
}

void TMersenneTwister::SetState(const u32* buffer) { SetState(buffer, kSavedStateBytes); }

bool TMersenneTwister::SetState(const u32* buffer, u32 size) {
  if (buffer == nullptr || size < kSavedStateBytes) return false;
  // Any index is safe: one at or past the end regenerates on the next draw.
  mIndex = buffer[0];
  std::memcpy(mState, buffer + 1, sizeof(mState));
  return true;
}
