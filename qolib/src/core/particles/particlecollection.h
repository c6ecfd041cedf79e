// The particle records of one system: a fixed number of records carved from one float
// block, a live list in creation order and a free list used as a queue.
#pragma once

#include <list>

#include "core/base/qotypes.h"

typedef std::list<f32*> TParticleList;

class TParticleCollection {
 public:
  TParticleCollection() = default;
  TParticleCollection(const TParticleCollection&) = delete;
  TParticleCollection& operator=(const TParticleCollection&) = delete;
  virtual ~TParticleCollection();

  // count records of floatsPerParticle floats, all free, record 0 first. A null block is
  // allocated here and freed by the collection; a given block stays its owner's.
  void Init(i32 count, u32 floatsPerParticle, f32* block);
  void Clear();

  u32 GetCount() const { return mLiveCount; }
  u32 GetCapacity() const { return mCapacity; }
  u32 GetStride() const { return mStride; }
  u32 GetRecordFloats() const { return mStride / sizeof(f32); }
  const f32* GetBlock() const { return mBlock; }
  bool IsExternal() const { return mExternal; }
  const TParticleList& GetLiveList() const { return mLive; }
  const TParticleList& GetFreeList() const { return mFree; }

  // The first free record, or null. Spawn moves it to the end of the live list.
  f32* PeekFree() const { return mFree.empty() ? nullptr : mFree.front(); }
  f32* Spawn();
  // Moves a live record to the end of the free list; returns the next live position.
  TParticleList::iterator Expire(TParticleList::iterator live);
  TParticleList::iterator LiveBegin() { return mLive.begin(); }
  TParticleList::iterator LiveEnd() { return mLive.end(); }

 private:
  f32* mBlock = nullptr;
  u32 mCapacity = 0;
  u32 mStride = 0;
  bool mExternal = false;
  TParticleList mLive;
  TParticleList mFree;
  u32 mLiveCount = 0;
};
