// TSoundManager: the engine's sound device. Owns the DirectSound object, the live
// streams, the master and group volumes, the lock every sound object is used under, and
// the worker that refills streams and retires finished ones. At most one per process.
#pragma once

#include <memory>

#include "core/base/clock.h"
#include "core/base/qotypes.h"

class IDirectSound;
class TSoundManagerData;
class TSoundStream;

class TSoundManager {
 public:
  // The worker's retirement scan runs when more than this has passed since the last.
  static constexpr u32 kScanIntervalMs = 500;

  TSoundManager();
  virtual ~TSoundManager();
  TSoundManager(const TSoundManager&) = delete;
  TSoundManager& operator=(const TSoundManager&) = delete;

  // Starts the worker (once) and sets up the device; false when the device failed.
  bool Init();
  bool IsInitialised() const { return mInitialised; }
  bool IsPaused() const { return !mActive; }
  bool IsShutDown() const { return mShutDown; }

  // Main thread: drops retired streams and delivers due end-of-sound notifications.
  void Update();
  // One pass of the worker: under the lock, unless stopping, UpdateStreams(true). The
  // worker thread runs it every 50 ms; in the worker's manual mode tests call it.
  void StepWorker();
  void UpdateStreams(bool defer);
  void CollectFinishedStreams(bool defer);

  void AddStream(const std::shared_ptr<TSoundStream>& stream);
  void RemoveStream(const std::shared_ptr<TSoundStream>& stream);
  // The caller holds the lock.
  void DeferStreamRelease(const std::shared_ptr<TSoundStream>& stream);
  void DeferAllStreamReleases();

  // group -1: every group.
  void StopGroup(i32 group);
  void PauseGroup(bool pause, i32 group);
  // The application gained (true) or lost the focus.
  void SetActive(bool active);

  f32 GetGroupVolume(i32 group);
  void SetMasterVolume(f32 volume);
  void SetGroupVolume(i32 group, f32 volume);
  void ApplyVolumes();
  void ApplyVolume(const std::shared_ptr<TSoundStream>& stream);

  TSoundManagerData* GetData() const { return mData; }
  // The device, or null before a successful DirectSoundCreate.
  IDirectSound* GetDirectSound() const;
  i32 GetStreamCount() const;

 private:
  TSoundManagerData* mData;
  TClock mClock;  // times the worker's retirement scan
  bool mInitialised = false;
  bool mShutDown = false;
  bool mActive = true;
};
