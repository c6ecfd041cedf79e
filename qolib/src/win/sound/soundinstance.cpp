/*
 * The user's handle on one playing sound: playback calls go straight to the stream under the sound
 * lock, while Stop and SetFollowUp go through the TSound, which keeps the books on its instances.
 * The stream pointer can become null and the sound is held weakly, so each call checks for what it
 * needs first.
 */
#include "win/sound/soundinstance.h"

#include "win/sound/sound.h"
#include "win/sound/soundlock.h"
#include "win/sound/soundstream.h"

TSoundInstance::TSoundInstance(TSoundStream* stream) : mStream(stream) {}

TSoundInstance::~TSoundInstance() = default;

void TSoundInstance::Play() {
  TSoundLock lock;
  if (mStream) mStream->Play(false);
}

void TSoundInstance::Suspend(bool suspend) {
  TSoundLock lock;
  if (mStream) mStream->Suspend(suspend);
}

void TSoundInstance::SetVolume(f32 volume) {
  TSoundLock lock;
  if (mStream) mStream->SetVolume(volume);
}

void TSoundInstance::SetPosition(f32 seconds) {
  TSoundLock lock;
  if (mStream) mStream->SetPosition(seconds);
}

i32 TSoundInstance::GetGroup() const {
  TSoundLock lock;
  return mStream ? mStream->GetGroup() : -1;
}

std::shared_ptr<TSound> TSoundInstance::GetSound() const {
  TSoundLock lock;
  return mSound.lock();
}

TSoundStream* TSoundInstance::GetStream() const {
  TSoundLock lock;
  return mStream;
}

TSoundCallBack* TSoundInstance::GetCallback() const {
  TSoundLock lock;
  return mCallback;
}

void TSoundInstance::Stop() {
  // GetSound returns a strong reference, so the sound cannot be destroyed during the call.
  // shared_from_this needs the instance to be owned by a shared_ptr, as TSound::Play makes it.
  if (std::shared_ptr<TSound> sound = GetSound()) sound->StopInstance(shared_from_this());
}

void TSoundInstance::SetFollowUp(TSoundCallBack* callback, std::shared_ptr<TSound> next) {
  if (std::shared_ptr<TSound> sound = GetSound()) {
    sound->SetFollowUp(shared_from_this(), callback, next);
  }
}

void TSoundInstance::AdvanceToNext(TSoundStream* stream) {
  // From here on GetSound, and with it Stop and SetFollowUp, address the follow-up.
  mSound = mNextSound;
  mNextSound.reset();
  mStream = stream;
}
