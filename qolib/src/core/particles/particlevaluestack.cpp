/*
 * Lays out slots of varying width in one float array, each slot's offset being the sum of the
 * sizes before it.
 */
#include "core/particles/particlevaluestack.h"

#include <cstring>

TParticleValueStack::TParticleValueStack(f32* data, u8* sizes, u32 count)
    : mData(data), mSizes(sizes) {
  mOffsets[0] = 0;
  Init(0, sizes, count);
  mMemberCount = count;
}

TParticleValueStack::TParticleValueStack(f32* data, u8* sizes, u32 count, u32 time)
    : TParticleValueStack(data, sizes, count) {
  mTime = time;
  mAlive = 1;
}

void TParticleValueStack::Init(u32 first, const u8* sizes, u32 count) {
  // The offset table has 256 entries: slot 255 is the last one with an end offset.
  if (first > kParticleMaxSlots) first = kParticleMaxSlots;
  if (count > kParticleMaxSlots - first) count = kParticleMaxSlots - first;
  mTop = first + count;
  // The constructor passes mSizes itself, which needs no copy.
  if (sizes != mSizes && count > 0) std::memcpy(mSizes + first, sizes, count);
  // Sizes 2, 2, 1 from slot 0 give offsets 0, 2, 4 and end offset 5.
  for (u32 i = 0; i < count; ++i) mOffsets[first + 1 + i] = mOffsets[first + i] + sizes[i];
}
