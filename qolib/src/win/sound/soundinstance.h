// TSoundInstance: one playing occurrence of a sound, with its own stream. Its users
// share it; sounds and callbacks refer to it weakly.
#pragma once

#include <memory>

#include "core/base/qotypes.h"

class TSound;
class TSoundCallBack;
class TSoundStream;

class TSoundInstance : public std::enable_shared_from_this<TSoundInstance> {
 public:
  explicit TSoundInstance(TSoundStream* stream);
  virtual ~TSoundInstance();
  TSoundInstance(const TSoundInstance&) = delete;
  TSoundInstance& operator=(const TSoundInstance&) = delete;

  // These act on the stream and do nothing once it has gone.
  void Play();
  void Suspend(bool suspend);
  // Sets the volume of this instance alone (group and master volumes do not apply).
  void SetVolume(f32 volume);
  void SetPosition(f32 seconds);
  i32 GetGroup() const;  // -1 without a stream

  // The worker moves an instance on to its follow-up: these read under the sound lock.
  std::shared_ptr<TSound> GetSound() const;
  TSoundStream* GetStream() const;
  TSoundCallBack* GetCallback() const;

  // Through the sound being played.
  void Stop();
  void SetFollowUp(TSoundCallBack* callback, std::shared_ptr<TSound> next);

 private:
  friend class TSound;
  friend class TSoundData;
  friend class TSoundStream;
  friend class TSoundCallBack;

  // A queued follow-up took over the stream.
  void AdvanceToNext(TSoundStream* stream);

  TSoundStream* mStream;  // the manager owns it; cleared by its destruction
  std::weak_ptr<TSound> mSound;
  std::weak_ptr<TSound> mNextSound;
  TSoundCallBack* mCallback = nullptr;
};
