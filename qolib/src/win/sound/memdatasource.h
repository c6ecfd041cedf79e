// TMemDataSource: a whole sound decoded into memory once, so replaying it is a copy.
#pragma once

#include <memory>

#include "win/sound/sounddatasource.h"

class TMemDataSource : public TSoundDataSource {
 public:
  // The most a source decodes into memory.
  static constexpr u64 kMaxBytes = 256u << 20;

  // Decodes `source` whole (at most kMaxBytes). The buffer grows with the data up to the
  // stated length, so a source that delivers less holds only what it delivered, and its
  // length and duration are what it delivered.
  explicit TMemDataSource(const std::shared_ptr<TSoundDataSource>& source);
  ~TMemDataSource() override;
  TMemDataSource(const TMemDataSource&) = delete;
  TMemDataSource& operator=(const TMemDataSource&) = delete;

  u32 Read(void* dest, u32 byteOffset, u32 bytes) override;
  u64 GetByteLength() override { return mLength; }
  u32 GetSampleRate() override { return mSampleRate; }
  u32 GetChannels() override { return mChannels; }
  f64 GetDuration() override { return mDuration; }

 private:
  u8* mData = nullptr;
  u32 mLength = 0;
  u32 mChannels;
  u32 mSampleRate;
  f64 mDuration;
};
