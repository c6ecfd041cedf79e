/*
 * Turns a sound name into a shared asset and plays it as one or more instances. Get parses the
 * text, looks the key up and builds a data source on a miss; Play wraps that source in a spooler
 * and a stream and ties a new instance to them. A finished stream comes back through
 * TSoundData::Notify, which reports to the instance's callback. The instances' fields are shared
 * with the worker, so code that changes them holds the sound lock.
 */
#include "win/sound/sound.h"

#include <vector>

#include "core/base/log.h"
#include "win/sound/sounddatasource.h"
#include "win/sound/soundcallback.h"
#include "win/sound/soundinstance.h"
#include "win/sound/soundlock.h"
#include "win/sound/soundmanager.h"
#include "win/sound/soundplatform.h"
#include "win/sound/soundstream.h"
#include "win/sound/streamspooler.h"

namespace {

// Every sound buffer holds this much; it is refilled by halves.
constexpr f32 kBufferSeconds = 2.0f;

}  // namespace

TSound::TSound() : mData(std::make_shared<TSoundData>()) { mData->mOwner = this; }

TSound::~TSound() {
  TSoundLock lock;
  // Instances still playing this sound report to nobody now.
  for (auto& [key, weak] : mData->mInstances) {
    if (std::shared_ptr<TSoundInstance> instance = weak.lock()) instance->mCallback = nullptr;
  }
  // The data can outlive the sound while a stream shares it; Notify tests mOwner before using it.
  mData->mOwner = nullptr;
  StopAll();
  mData.reset();
}

TStr TSound::MakeKey(const TStr& name, bool preload, i32 group) {
  return TStr::Format("%s;%d;%d", name.CStr(), preload ? 1 : 0, group);
}

std::shared_ptr<TSound> TSound::Find(TStr key) {
  TAssetManager* assets = GetAssetManager();
  return assets ? AssetCast<TSound>(assets->Find(key)) : nullptr;
}

std::shared_ptr<TSound> TSound::Create(TStr key) {
  auto sound = std::make_shared<TSound>();
  if (TAssetManager* assets = GetAssetManager()) assets->Add(key, sound);
  return sound;
}

// The result is also empty when no shared_ptr owns the asset any longer.
std::shared_ptr<TSound> AssetToSound(TAsset* asset) {
  if (!asset || !asset->IsA(TSound::ClassId())) return nullptr;
  return std::static_pointer_cast<TSound>(asset->weak_from_this().lock());
}

// With preload, "a.ogg?group=3" gives the name "a.ogg", group 3 and the key "a.ogg;1;3", whatever
// group was passed. The same file loaded and streamed, or used in two groups, makes separate
// assets.
std::shared_ptr<TSound> TSound::Get(TStr spec, bool preload, i32 group) {
  if (spec.IsEmpty()) return nullptr;
  TStr name = spec;
  const i32 query = name.FindChar('?');
  if (query >= 0) {
    const TStr kGroup("group=");
    const i32 at = name.Find(kGroup, 0, query);
    if (at >= 0) group = name.Substr(at + kGroup.Length()).ToInt();
    // Cut only after the group is read, since both positions index the full text.
    name = name.Substr(0, query);
  }
  const TStr key = MakeKey(name, preload, group);
  if (std::shared_ptr<TSound> found = Find(key)) return found;

  std::shared_ptr<TSound> sound = Create(key);
  sound->mData->mName = name;
  sound->mData->mGroup = group;
  std::shared_ptr<TSoundDataSource> source;
  {
    // A streamed sound reads its file again as it plays: what it opened now is its version.
    const TAssetLoading loading(&sound->GetOrigin());
    source = TSoundDataSource::Create(name, !preload);
  }
  if (!source) {
    LogPrintf("TSound::Get: No valid sound file found: %s", name.CStr());
    return nullptr;
  }
  sound->mData->mSource = std::move(source);
  return sound;
}

std::shared_ptr<TSoundInstance> TSound::Play(bool looping) {
  // A sound made by Create alone has no source to play.
  if (!mData || !mData->mSource) {
    LogPrintf("Play of uninitialized sound");
    return nullptr;
  }
  TSoundManager* manager = GetSoundManager();
  if (!manager) {
    LogPrintf("No Sound Manager");
    return nullptr;
  }
  // Held to the end, so that the worker cannot step the new stream before its buffer and instance
  // are set.
  TSoundLock lock;
  const std::shared_ptr<TSoundDataSource>& source = mData->mSource;
  std::shared_ptr<TSoundStream> stream = TSoundStream::Create(
      manager, new TStreamSpooler(source), looping, mData->mGroup, mData);
  auto instance = std::make_shared<TSoundInstance>(stream.get());
  instance->mSound = std::static_pointer_cast<TSound>(weak_from_this().lock());
  mData->mInstances[instance.get()] = instance;

  stream->CreateBuffer(source->GetSampleRate(), source->GetChannels(), 16, kBufferSeconds);
  if (looping) {
    stream->Play(false);
  } else if (stream->GetBufferSeconds() > source->GetDuration()) {
    stream->Play(true);  // the whole sound fits: one pass, no buffer looping
  } else {
    stream->Play(false);
  }
  stream->SetInstance(instance);
  return instance;
}

// True for any instance given, even one whose stream has already gone; false only for null.
bool TSound::StopInstance(const std::shared_ptr<TSoundInstance>& instance) {
  if (!instance) return false;
  TSoundLock lock;
  mData->mInstances.erase(instance.get());
  TSoundStream* stream = instance->mStream;
  // A stream that has moved on to a follow-up sound is that sound's to stop.
  if (stream && stream->IsFeeding(mData)) stream->Release(false);
  return true;
}

bool TSound::StopAll() {
  TSoundLock lock;
  // Collected first because StopInstance erases from mInstances, which would invalidate the
  // iteration. The strong references also keep the instances alive until all are stopped.
  std::vector<std::shared_ptr<TSoundInstance>> instances;
  for (auto& [key, weak] : mData->mInstances) {
    if (std::shared_ptr<TSoundInstance> instance = weak.lock()) instances.push_back(instance);
  }
  bool any = false;
  for (const std::shared_ptr<TSoundInstance>& instance : instances) any |= StopInstance(instance);
  mData->mInstances.clear();
  return any;
}

void TSound::SetFollowUp(const std::shared_ptr<TSoundInstance>& instance,
                         TSoundCallBack* callback, const std::shared_ptr<TSound>& next) {
  if (!instance) return;
  TSoundLock lock;
  if (next) {
    if (!next->mData || !next->mData->mSource) return;
    auto* spooler = new TStreamSpooler(next->mData->mSource);
    // The stream takes the spooler over only when QueueNext succeeds; otherwise it is still ours
    // to destroy, and the instance keeps its earlier callback and follow-up.
    if (!instance->mStream || !instance->mStream->QueueNext(next->mData, spooler)) {
      TStreamSpooler::Destroy(spooler);
      return;
    }
    instance->mNextSound = next;
    if (callback) callback->Add(instance);
    instance->mCallback = callback;
    return;
  }
  if (callback) {
    callback->Add(instance);
    instance->mSound = std::static_pointer_cast<TSound>(weak_from_this().lock());
  }
  instance->mCallback = callback;
  instance->mNextSound.reset();
}

void TSoundData::Notify(TSoundStream* stream) {
  stream->SetDueNotify(nullptr);  // one finish is reported once
  // Keeps the sound alive through the callback, which may drop the last other reference to it.
  std::shared_ptr<TAsset> keep = mOwner ? mOwner->weak_from_this().lock() : nullptr;
  TSoundManager* manager = GetSoundManager();
  const bool callbacksAllowed = !(manager && manager->IsShutDown());
  std::shared_ptr<TSoundInstance> instance = stream->GetInstance();
  if (!instance) return;
  std::shared_ptr<TSound> next = instance->mNextSound.lock();
  // Cleared before the callback runs, so that a follow-up queued from inside OnFinished is not
  // wiped afterwards.
  instance->mNextSound.reset();
  // The callback stays set (a follow-up's finish is reported too) and keeps the
  // instance in its table, so that its destruction can still detach it.
  if (TSoundCallBack* callback = instance->mCallback) {
    if (callbacksAllowed) callback->OnFinished(instance, next);
  }
  if (!next) mInstances.erase(instance.get());
}
