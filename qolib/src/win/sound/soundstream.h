// TSoundStream: plays one sound, or a chain of sounds, through one DirectSound secondary
// buffer filled by halves from a feeder. Without a usable device it only measures time
// (silent mode). Streams are owned by the sound manager's list from their creation on;
// every operation runs under the sound lock.
#pragma once

#include <memory>

#include "core/base/clock.h"
#include "core/base/qotypes.h"
#include "win/sound/streamnotify.h"

class TSoundManager;
class TSoundInstance;
class TStreamSpooler;
struct TSoundStreamData;

class TSoundStream : public std::enable_shared_from_this<TSoundStream> {
 public:
  // Makes a stream and hands it to `manager`, which owns it from then on. The stream
  // owns `spooler`. `notify` is told when the sound the spooler feeds has finished.
  static std::shared_ptr<TSoundStream> Create(TSoundManager* manager, TStreamSpooler* spooler,
                                               bool looping, i32 group,
                                               const std::shared_ptr<TStreamNotify>& notify);
  virtual ~TSoundStream();
  TSoundStream(const TSoundStream&) = delete;
  TSoundStream& operator=(const TSoundStream&) = delete;

  // Makes the buffer and fills its first half; false leaves the stream silent.
  bool CreateBuffer(u32 samplesPerSecond, u32 channels, u32 bitsPerSample, f32 seconds);
  // Refills the half the play cursor has left (force: the first half); false once the
  // stream has finished.
  bool Update(bool force);
  // Starts or restarts the buffer; once: play it through a single time.
  void Play(bool once);
  void Suspend(bool suspend);
  // Focus pause: leaves streams suspended by other means alone.
  void Pause(bool pause);
  // Stops for good and leaves the manager's list (defer: dropped at its next Update).
  void Release(bool defer);
  // Queues a feeder to continue with, without a gap; false (the caller keeps `next`)
  // when the stream is draining its last content.
  bool QueueNext(const std::shared_ptr<TStreamNotify>& notify, TStreamSpooler* next);
  void AdvanceToNext();
  void SetPosition(f32 seconds);
  // 0..1, converted to an attenuation.
  void SetVolume(f32 volume);
  void SetStopPosition(u32 byteOffset);

  void SetInstance(const std::shared_ptr<TSoundInstance>& instance);
  std::shared_ptr<TSoundInstance> GetInstance() const;
  void SetDueNotify(const std::shared_ptr<TStreamNotify>& notify);
  std::shared_ptr<TStreamNotify> GetDueNotify() const;
  // True when the sound being fed is the one `notify` stands for.
  bool IsFeeding(const std::shared_ptr<TStreamNotify>& notify) const;

  i32 GetGroup() const { return mGroup; }
  f32 GetBufferSeconds() const { return mBufferSeconds; }
  u32 GetBufferSize() const { return mBufferSize; }
  bool HasBuffer() const;
  bool IsSuspended() const { return mSuspended; }
  bool IsFocusPaused() const { return mFocusPaused; }
  bool IsReleased() const { return mReleased; }

  // The attenuation in hundredths of a decibel for a volume.
  static i32 AttenuationOf(f32 volume);
  // The buffer size CreateBuffer makes for a format and length.
  static u32 BufferSizeFor(u32 bytesPerSecond, f32 seconds);

 private:
  TSoundStream(TSoundManager* manager, TStreamSpooler* spooler, bool looping, i32 group,
               const std::shared_ptr<TStreamNotify>& notify);
  bool UpdateSilent();
  void StopBuffer();

  TSoundManager* mManager;
  TStreamSpooler* mSpooler;
  TStreamSpooler* mNextSpooler = nullptr;
  std::weak_ptr<TStreamNotify> mFeedNotify;
  std::weak_ptr<TStreamNotify> mQueuedNotify;
  std::weak_ptr<TStreamNotify> mDueNotify;
  TSoundStreamData* mBuffer;
  std::weak_ptr<TSoundInstance> mInstance;
  bool mEndOfData = true;
  bool mOnce = false;
  u32 mBufferSize = 0;
  f32 mBufferSeconds = 0.0f;
  i32 mRemaining = 0;
  i32 mGroup;
  bool mLooping;
  bool mSuspended = false;
  bool mFocusPaused = false;
  bool mReleased = false;
  bool mCreated = false;
  TClock mClock;
  i32 mLastPart = 0;
};
