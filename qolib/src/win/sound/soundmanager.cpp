/*
 * Owns the sound device and the list of playing streams, and shares that list with a worker
 * thread. Each worker step updates the streams under the lock and moves finished ones to
 * mPendingReleases; Update later drops those and delivers due notifications, so user callbacks run
 * on its caller's thread and not on the worker. Methods that hold the lock call others that take
 * it again, so it has to be recursive. Init must succeed before the device is ready for use.
 */
#include "win/sound/soundmanager.h"

#include <algorithm>

#include "platform/dsound/dsound.h"
#include "win/sound/dxreport.h"
#include "win/sound/soundlock.h"
#include "win/sound/soundmanagerdata.h"
#include "win/sound/soundplatform.h"
#include "win/sound/soundstream.h"

namespace {

constexpr const char* kModule = "soundmanager";

// Holds the manager's lock for a scope (the manager's own operations; TSoundLock goes
// through the process's manager instead).
class TDataHold {
 public:
  explicit TDataHold(TSoundManagerData* data) : mData(data) { mData->Lock(); }
  ~TDataHold() { mData->Unlock(); }
  TDataHold(const TDataHold&) = delete;
  TDataHold& operator=(const TDataHold&) = delete;

 private:
  TSoundManagerData* mData;
};

// Takes the first entry holding `stream` out of `list`; the caller drops it later.
std::shared_ptr<TSoundStream> TakeFrom(TSoundManagerData::TStreamList& list,
                                       const std::shared_ptr<TSoundStream>& stream) {
  auto it = std::find(list.begin(), list.end(), stream);
  if (it == list.end()) return nullptr;
  // Moving out leaves an empty pointer in the slot, so the erase cannot run a stream's destructor
  // while the list is being changed.
  std::shared_ptr<TSoundStream> taken = std::move(*it);
  list.erase(it);
  return taken;
}

}  // namespace

// Registered at once, because TSoundLock finds the lock through the process's manager.
TSoundManager::TSoundManager() : mData(new TSoundManagerData()) { SetSoundManager(this); }

TSoundManager::~TSoundManager() {
  {
    // StepWorker tests for the stop under this same lock, so no step begins its update after the
    // request.
    TDataHold hold(mData);
    mData->mWorker.RequestStop();
  }
  // The worker ends before anything it uses goes.
  mData->mWorker.Join();
  mShutDown = true;

  TSoundManagerData::TStreamList doomed;
  {
    TDataHold hold(mData);
    doomed.swap(mData->mPendingReleases);
  }
  doomed.clear();
  // Streams first: their buffers belong to the device. Their destructors deliver their
  // notifications, which see mShutDown and call no user callbacks.
  for (;;) {
    TSoundManagerData::TStreamList streams;
    {
      TDataHold hold(mData);
      streams.swap(mData->mStreams);
      std::move(mData->mPendingReleases.begin(), mData->mPendingReleases.end(),
                std::back_inserter(streams));
      mData->mPendingReleases.clear();
    }
    if (streams.empty()) break;
    streams.clear();
  }
  if (mData->mDirectSound) mData->mDirectSound->Release();  // the primary buffer goes with it
  delete mData;
  mData = nullptr;
  // Another manager may have registered itself meanwhile; it stays in place.
  if (GetSoundManager() == this) SetSoundManager(nullptr);
}

bool TSoundManager::Init() {
  if (mInitialised) return true;
  mData->mWorker.Start([this] { StepWorker(); });
  {
    TDataHold hold(mData);
    mClock.Stop();
    mClock.Start();
  }
  // A repeated call after a failure goes on with what the earlier one made.
  if (!mData->mDirectSound) {
    HRESULT hr = DirectSoundCreate(nullptr, &mData->mDirectSound, nullptr);
    if (!CheckDx(hr, kModule, __LINE__)) {
      // Left null, so that a later Init tries to create the device again.
      mData->mDirectSound = nullptr;
      return false;
    }
  }
  DSCAPS caps{};
  caps.dwSize = sizeof(caps);
  mData->mDirectSound->GetCaps(&caps);  // only asked, as a device check

  // Changing the primary buffer's format below needs at least the priority level.
  HRESULT hr = mData->mDirectSound->SetCooperativeLevel(GetSoundWindow(), DSSCL_PRIORITY);
  if (!CheckDx(hr, kModule, __LINE__)) return false;

  if (!mData->mPrimaryBuffer) {
    DSBUFFERDESC desc{};
    desc.dwSize = sizeof(desc);
    // DirectSound wants no size or format in a primary buffer's description; the format follows
    // through SetFormat.
    desc.dwFlags = DSBCAPS_PRIMARYBUFFER;
    hr = mData->mDirectSound->CreateSoundBuffer(&desc, &mData->mPrimaryBuffer, nullptr);
    if (!CheckDx(hr, kModule, __LINE__)) {
      mData->mPrimaryBuffer = nullptr;
      return false;
    }
  }
  WAVEFORMATEX format{};
  format.wFormatTag = WAVE_FORMAT_PCM;
  format.nChannels = 2;
  format.nSamplesPerSec = 44100;
  // 44100 frames a second of 4 bytes each: 2 channels of 16 bits.
  format.nAvgBytesPerSec = 176400;
  format.nBlockAlign = 4;
  format.wBitsPerSample = 16;
  mData->mPrimaryBuffer->SetFormat(&format);  // a device keeps its own format if refused

  mInitialised = true;
  return true;
}

IDirectSound* TSoundManager::GetDirectSound() const { return mData ? mData->mDirectSound : nullptr; }

i32 TSoundManager::GetStreamCount() const {
  TDataHold hold(mData);
  return static_cast<i32>(mData->mStreams.size());
}

void TSoundManager::StepWorker() {
  TDataHold hold(mData);
  if (!mData->mWorker.IsStopRequested()) UpdateStreams(true);
}

void TSoundManager::UpdateStreams(bool defer) { CollectFinishedStreams(defer); }

// Does nothing until more than kScanIntervalMs have passed since the last scan. Each pass takes
// out at most one finished stream and then scans afresh, because the removal changes the list; a
// pass in which no stream has finished ends it.
void TSoundManager::CollectFinishedStreams(bool defer) {
  if (mClock.GetTime() <= kScanIntervalMs) return;
  for (;;) {
    mClock.Stop();
    mClock.Start();
    std::shared_ptr<TSoundStream> finished;
    for (size_t i = mData->mStreams.size(); i-- > 0;) {
      std::shared_ptr<TSoundStream> stream = mData->mStreams[i];
      if (!stream->Update(false)) {
        finished = stream;
        break;
      }
    }
    if (!finished) return;
    if (defer) {
      // The pending list keeps the stream alive past this step, so its destructor does not run on
      // the worker.
      DeferStreamRelease(finished);
    } else {
      RemoveStream(finished);
    }
  }
}

void TSoundManager::Update() {
  TDataHold hold(mData);
  // Taken out first: a stream's destruction may start or stop other sounds.
  TSoundManagerData::TStreamList released;
  released.swap(mData->mPendingReleases);
  released.clear();

  // A callback may start or stop sounds and so change mStreams; the copy keeps the loop valid and
  // its streams alive.
  TSoundManagerData::TStreamList streams = mData->mStreams;
  for (const std::shared_ptr<TSoundStream>& stream : streams) {
    // The local reference keeps the notified object alive even if Notify clears it from the
    // stream.
    if (std::shared_ptr<TStreamNotify> due = stream->GetDueNotify()) due->Notify(stream.get());
  }
}

void TSoundManager::AddStream(const std::shared_ptr<TSoundStream>& stream) {
  TDataHold hold(mData);
  mData->mStreams.push_back(stream);
}

// The locals go before the hold does, so a last reference dropped here destroys the stream under
// the lock.
void TSoundManager::RemoveStream(const std::shared_ptr<TSoundStream>& stream) {
  TDataHold hold(mData);
  std::shared_ptr<TSoundStream> fromStreams = TakeFrom(mData->mStreams, stream);
  std::shared_ptr<TSoundStream> fromPending = TakeFrom(mData->mPendingReleases, stream);
  // Dropped here, after both lists are consistent again.
}

void TSoundManager::DeferStreamRelease(const std::shared_ptr<TSoundStream>& stream) {
  std::shared_ptr<TSoundStream> taken = TakeFrom(mData->mStreams, stream);
  // A stream that is no longer in mStreams is not queued, so it cannot be pending twice through
  // this path.
  if (taken) mData->mPendingReleases.push_back(std::move(taken));
}

void TSoundManager::DeferAllStreamReleases() {
  // Each pass takes one entry out of mStreams, which is what ends the loop.
  while (!mData->mStreams.empty()) {
    std::shared_ptr<TSoundStream> last = mData->mStreams.back();
    DeferStreamRelease(last);
  }
}

// Group -1 stands for all groups. The copied list holds every stream until the loop is over, even
// if a release takes it out of mStreams.
void TSoundManager::StopGroup(i32 group) {
  TDataHold hold(mData);
  TSoundManagerData::TStreamList streams = mData->mStreams;
  for (const std::shared_ptr<TSoundStream>& stream : streams) {
    if (group == -1 || stream->GetGroup() == group) stream->Release(false);
  }
}

void TSoundManager::PauseGroup(bool pause, i32 group) {
  TDataHold hold(mData);
  TSoundManagerData::TStreamList streams = mData->mStreams;
  for (const std::shared_ptr<TSoundStream>& stream : streams) {
    if (group == -1 || stream->GetGroup() == group) stream->Suspend(pause);
  }
  if (!pause) ApplyVolumes();
}

void TSoundManager::SetActive(bool active) {
  TDataHold hold(mData);
  mActive = active;
  TSoundManagerData::TStreamList streams = mData->mStreams;
  for (const std::shared_ptr<TSoundStream>& stream : streams) {
    stream->Pause(!active);
    if (active) ApplyVolumes();
  }
}

f32 TSoundManager::GetGroupVolume(i32 group) {
  TDataHold hold(mData);
  auto it = mData->mGroupVolumes.find(group);
  if (it == mData->mGroupVolumes.end()) return mData->mMasterVolume;
  return mData->mMasterVolume * it->second;
}

void TSoundManager::SetMasterVolume(f32 volume) {
  {
    TDataHold hold(mData);
    mData->mMasterVolume = volume;
  }
  // Streams keep the product they were last given, so a new factor has to be pushed to them.
  ApplyVolumes();
}

void TSoundManager::SetGroupVolume(i32 group, f32 volume) {
  {
    TDataHold hold(mData);
    mData->mGroupVolumes[group] = volume;
  }
  ApplyVolumes();
}

void TSoundManager::ApplyVolumes() {
  TDataHold hold(mData);
  TSoundManagerData::TStreamList streams = mData->mStreams;
  for (const std::shared_ptr<TSoundStream>& stream : streams) ApplyVolume(stream);
}

void TSoundManager::ApplyVolume(const std::shared_ptr<TSoundStream>& stream) {
  const f32 v = GetGroupVolume(stream->GetGroup());
  // The buffer always sees a change before the wanted value.
  stream->SetVolume(v < 0.5f ? v + 0.05f : v - 0.05f);
  stream->SetVolume(v);
}
