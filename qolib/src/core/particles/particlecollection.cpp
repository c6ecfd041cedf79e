/*
 * Hands out fixed-size records of one float block by moving list nodes: Init queues every record
 * as free, Spawn takes the front of that queue, and Expire puts a record back at its end. Init
 * must come before the first Spawn, and calling it again invalidates all earlier record pointers
 * and positions.
 */
#include "core/particles/particlecollection.h"

#include <cstddef>
#include <iterator>

TParticleCollection::~TParticleCollection() { Clear(); }

void TParticleCollection::Init(i32 count, u32 floatsPerParticle, f32* block) {
  if (mBlock && !mExternal) delete[] mBlock;
  mBlock = nullptr;
  mLive.clear();
  mFree.clear();
  mLiveCount = 0;
  mStride = floatsPerParticle * sizeof(f32);
  if (count < 1) count = 0;
  if (block) {
    mBlock = block;
    mExternal = true;
  } else {
    mBlock = count > 0 ? new f32[static_cast<size_t>(count) * floatsPerParticle]() : nullptr;
    mExternal = false;
  }
  mCapacity = static_cast<u32>(count);
  for (u32 i = 0; i < mCapacity; ++i) mFree.push_back(mBlock + static_cast<size_t>(i) * floatsPerParticle);
}

void TParticleCollection::Clear() {
  if (mBlock && !mExternal) delete[] mBlock;
  mBlock = nullptr;
  mCapacity = 0;
  mStride = 0;
  mExternal = false;
  mLiveCount = 0;
  mLive.clear();
  mFree.clear();
}

f32* TParticleCollection::Spawn() {
  if (mFree.empty()) return nullptr;
  // Nodes move between the lists: no allocation per particle.
  mLive.splice(mLive.end(), mFree, mFree.begin());
  ++mLiveCount;
  return mLive.back();
}

TParticleList::iterator TParticleCollection::Expire(TParticleList::iterator live) {
  // Taken before the splice: afterwards the node belongs to the free list and its successor is no
  // longer a live particle.
  TParticleList::iterator next = std::next(live);
  mFree.splice(mFree.end(), mLive, live);
  --mLiveCount;
  return next;
}
