// TSoundManagerData: the sound manager's private state and its lock.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "core/base/qotypes.h"
#include "platform/dsound/dsound.h"
#include "win/sound/soundworker.h"

class TSoundStream;

class TSoundManagerData {
 public:
  typedef std::vector<std::shared_ptr<TSoundStream>> TStreamList;

  // Recursive for the owning thread: a thread unlocks as often as it locked.
  void Lock() {
    mMutex.lock();
    ++mLockDepth;
  }
  void Unlock() {
    --mLockDepth;
    mMutex.unlock();
  }

  IDirectSound* mDirectSound = nullptr;
  IDirectSoundBuffer* mPrimaryBuffer = nullptr;
  TStreamList mStreams;  // in order of registration; owns the streams
  f32 mMasterVolume = 1.0f;
  std::map<i32, f32> mGroupVolumes;
  // Streams the worker retired; dropped on the main thread.
  TStreamList mPendingReleases;
  i32 mLockDepth = 0;
  // Process-local: a second process's manager has nothing to share with this one.
  std::recursive_mutex mMutex;
  TSoundWorker mWorker;  // last: joined before the rest goes
};
