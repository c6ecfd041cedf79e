// A stack of float vectors: the temporaries of an evaluation run, or a particle's
// record seen as one slot per member.
#pragma once

#include "core/base/qotypes.h"

constexpr u32 kParticleMaxSlots = 255;
constexpr u32 kParticleTempFloats = 1020;
constexpr u32 kParticleMaxRecordFloats = 255;

class TParticleValueStack {
 public:
  TParticleValueStack(f32* data, u8* sizes, u32 count);
  TParticleValueStack(f32* data, u8* sizes, u32 count, u32 time);

  // Slots first.. first+count-1 take the given sizes; offsets follow from them.
  void Init(u32 first, const u8* sizes, u32 count);

  void SetData(f32* data) { mData = data; }
  void SetData(f32* data, bool revive) {
    mData = data;
    if (revive) mAlive = 1;
  }

  u32 GetOffset(u8 slot) const { return mOffsets[slot]; }
  f32* GetData(u32 offset) const { return mData + offset; }
  u8 GetSize(u8 slot) const { return mSizes[slot]; }
  u32 GetTime() const { return mTime; }
  void Kill() { mAlive = 0; }

  // Floats that mData holds: a record's length, or the temporaries' buffer. Every read
  // and write through the stack stays below it.
  u32 GetDataFloats() const { return mDataFloats; }
  void SetDataFloats(u32 floats) { mDataFloats = floats; }

  f32* mData = nullptr;
  u8* mSizes = nullptr;
  u32 mOffsets[256] = {};
  u32 mTop = 0;
  u32 mMemberCount = 0;
  u32 mTime = 0;
  u8 mAlive = 1;
  u32 mDataFloats = 0;
};
