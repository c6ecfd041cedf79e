/*
 * Plays PCM data through one DirectSound buffer used as a ring of two halves: Update polls the
 * cursors, fills the half that is free from the current spooler, and counts down a whole buffer
 * once the data has ended. QueueNext parks a follow-up, which AdvanceToNext swaps in while the
 * notify targets move from queued to feeding to due. Without a buffer a clock compared with the
 * spooler's duration decides the end. The order is Create, CreateBuffer, then Play. Methods call
 * each other with the sound lock held, so that lock has to stay recursive.
 */
#include "win/sound/soundstream.h"

#include <cmath>
#include <cstring>

#include "win/sound/dxreport.h"
#include "win/sound/soundinstance.h"
#include "win/sound/soundlock.h"
#include "win/sound/soundmanager.h"
#include "win/sound/soundstreamdata.h"
#include "win/sound/streamspooler.h"

namespace {

constexpr const char* kModule = "soundstream";

// Volume control, position notification, global focus, precise play cursor.
constexpr DWORD kBufferFlags = DSBCAPS_CTRLVOLUME | DSBCAPS_CTRLPOSITIONNOTIFY |
                               DSBCAPS_GLOBALFOCUS | DSBCAPS_GETCURRENTPOSITION2;

template <typename T>
bool SameTarget(const std::weak_ptr<T>& a, const std::shared_ptr<T>& b) {
  // Compares ownership rather than pointers, so it needs no lock() and still tells targets apart
  // after one has expired.
  return !a.owner_before(b) && !b.owner_before(a);
}

}  // namespace

std::shared_ptr<TSoundStream> TSoundStream::Create(TSoundManager* manager,
                                                   TStreamSpooler* spooler, bool looping,
                                                   i32 group,
                                                   const std::shared_ptr<TStreamNotify>& notify) {
  // The private constructor rules out make_shared. Registration waits until a shared_ptr owns the
  // stream, because Release relies on shared_from_this.
  std::shared_ptr<TSoundStream> stream(
      new TSoundStream(manager, spooler, looping, group, notify));
  manager->AddStream(stream);
  return stream;
}

TSoundStream::TSoundStream(TSoundManager* manager, TStreamSpooler* spooler, bool looping,
                           i32 group, const std::shared_ptr<TStreamNotify>& notify)
    : mManager(manager),
      mSpooler(spooler),
      mFeedNotify(notify),
      mBuffer(new TSoundStreamData()),
      mGroup(group),
      mLooping(looping) {}

TSoundStream::~TSoundStream() {
  TSoundLock lock;
  TStreamSpooler::Destroy(mSpooler);
  mSpooler = nullptr;
  // The callbacks run below must not reach this stream through its instance (stopping
  // it from there would release a stream that is already going).
  mReleased = true;
  if (std::shared_ptr<TSoundInstance> instance = mInstance.lock()) {
    // The instance may already play on another stream, whose link must survive.
    if (instance->mStream == this) instance->mStream = nullptr;
  }
  // Whatever was still to be told is told now.
  for (std::weak_ptr<TStreamNotify>* target : {&mDueNotify, &mFeedNotify, &mQueuedNotify}) {
    // Told in playing order, oldest first. A target that no longer exists is skipped, since the
    // stream holds weak references only.
    if (std::shared_ptr<TStreamNotify> notify = target->lock()) notify->Notify(this);
  }
  TStreamSpooler::Destroy(mNextSpooler);
  mNextSpooler = nullptr;
  if (mBuffer->mSoundBuffer) {
    CheckDx(mBuffer->mSoundBuffer->Stop(), kModule, __LINE__);
    if (mBuffer->mNotify) mBuffer->mNotify->Release();
    mBuffer->mSoundBuffer->Release();
  }
  // Deleted after the buffer is released, because the buffer's notifications refer to their
  // handles. The entries are null if no buffer was made.
  for (TSoundEvent* event : mBuffer->mEvents) delete event;
  delete mBuffer;
}

bool TSoundStream::HasBuffer() const { return mBuffer->mSoundBuffer != nullptr; }

// Rounds to the nearest byte, then up to a multiple of 8, then clamps to DirectSound's limits. For
// 44100 bytes per second and 0.25 s, 11025 becomes 11032. The multiple of 8 makes each half a
// multiple of 4, so a 16-bit stereo frame is never split between halves.
u32 TSoundStream::BufferSizeFor(u32 bytesPerSecond, f32 seconds) {
  const f32 exact = static_cast<f32>(bytesPerSecond) * seconds + 0.5f;
  // Out-of-range lengths (negative, not a number, beyond 64 bits) give the smallest buffer.
  u64 whole = 0;
  if (exact >= 1.0f && exact < 1.8e19f) whole = static_cast<u64>(exact);
  u32 size = static_cast<u32>(whole);
  size = (size + 7u) & ~7u;
  if (size < DSBSIZE_MIN) size = DSBSIZE_MIN;
  if (size > DSBSIZE_MAX) size = DSBSIZE_MAX;
  return size;
}

bool TSoundStream::CreateBuffer(u32 samplesPerSecond, u32 channels, u32 bitsPerSample,
                                f32 seconds) {
  if (!mManager->IsInitialised()) return false;
  TSoundLock lock;
  WAVEFORMATEX format{};
  format.wFormatTag = WAVE_FORMAT_PCM;
  format.nChannels = static_cast<WORD>(channels);
  format.nSamplesPerSec = samplesPerSecond;
  format.nBlockAlign = static_cast<WORD>(bitsPerSample / 8 * channels);
  format.nAvgBytesPerSec = format.nBlockAlign * samplesPerSecond;
  format.wBitsPerSample = static_cast<WORD>(bitsPerSample);
  mBufferSize = BufferSizeFor(format.nAvgBytesPerSec, seconds);
  mBufferSeconds = format.nAvgBytesPerSec
                       ? static_cast<f32>(mBufferSize) / static_cast<f32>(format.nAvgBytesPerSec)
                       : 0.0f;

  DSBUFFERDESC desc{};
  desc.dwSize = sizeof(desc);
  desc.dwFlags = kBufferFlags;
  desc.dwBufferBytes = mBufferSize;
  desc.lpwfxFormat = &format;
  IDirectSound* device = mManager->GetDirectSound();
  HRESULT hr = device ? device->CreateSoundBuffer(&desc, &mBuffer->mSoundBuffer, nullptr)
                      : DSERR_UNINITIALIZED;
  if (!CheckDx(hr, kModule, __LINE__)) {
    // HasBuffer and the silent-mode test in Update both go by this pointer, so it must be null
    // after a failure.
    mBuffer->mSoundBuffer = nullptr;
    return false;
  }
  for (TSoundEvent*& event : mBuffer->mEvents) event = new TSoundEvent();
  mBuffer->mPositions[0] = {0, mBuffer->mEvents[0]->Handle()};
  mBuffer->mPositions[1] = {mBufferSize / 2, mBuffer->mEvents[1]->Handle()};
  mBuffer->mPositions[2] = {DSBPN_OFFSETSTOP, mBuffer->mEvents[2]->Handle()};
  hr = mBuffer->mSoundBuffer->QueryInterface(IID_IDirectSoundNotify,
                                             reinterpret_cast<void**>(&mBuffer->mNotify));
  if (!CheckDx(hr, kModule, __LINE__)) {
    mBuffer->mNotify = nullptr;
    return false;
  }
  // Registers the two half marks only; the third entry joins when SetStopPosition gives it an
  // offset.
  hr = mBuffer->mNotify->SetNotificationPositions(2, mBuffer->mPositions);
  if (!CheckDx(hr, kModule, __LINE__)) return false;

  // Both halves can still hold sound when the data ends, so the drain count starts at the whole
  // buffer.
  mRemaining = static_cast<i32>(mBufferSize);
  mEndOfData = false;
  mCreated = true;
  Update(true);
  return true;
}

// The duration is in seconds and the clock in milliseconds: a 2.5 s sound is over once the clock
// has passed 2500. The clock restarts for a follow-up, so that each sound is measured from its own
// start.
bool TSoundStream::UpdateSilent() {
  if (!mSpooler) return true;
  if (mSpooler->GetDuration() >= static_cast<f32>(mClock.GetTime()) / 1000.0f) return true;
  if (!mNextSpooler) return false;  // a silent looping sound also ends after one pass
  AdvanceToNext();
  mClock.Stop();
  mClock.Start();
  return true;
}

// Picks a half that neither cursor is in. With an 8000-byte buffer, a write cursor at 1000 frees
// the second half (offset 4000). With write at 4500 and play at 3900 both halves are in use and
// nothing is done; once play reaches 4100 the first half is free.
bool TSoundStream::Update(bool force) {
  const u32 half = mBufferSize / 2;
  TSoundLock lock;
  IDirectSoundBuffer* buffer = mBuffer->mSoundBuffer;
  if (!buffer) return UpdateSilent();

  DWORD play = 0, write = 0;
  if (!CheckDx(buffer->GetCurrentPosition(&play, &write), kModule, __LINE__)) {
    // A failed query acts as a cursor beyond both halves: the first half is chosen, and if that
    // was the last one filled, a stream played once counts as finished because the cursors are
    // equal.
    play = write = 0xFFFFFFFFu;
  }
  u32 offset;
  i32 part;
  if (force) {
    offset = 0;
    part = 1;
  } else if (write < half) {
    offset = half;
    part = 2;
  } else if (play <= half) {
    return true;
  } else {
    offset = 0;
    part = 1;
  }
  // The worker polls far more often than the cursor changes halves; without this test the same
  // half would be filled again with later data and sound would be skipped.
  if (part == mLastPart) {
    // A buffer played once has stopped when the cursors have met.
    return !(mOnce && !(play < write));
  }
  mLastPart = part;
  if (mEndOfData) {
    // Runs once per half change after the end of data. With 8000 bytes the count goes to 4000,
    // then to 0, and by then the last real data has been played. A queued follow-up keeps the
    // stream going instead.
    mRemaining -= static_cast<i32>(half);
    if (mRemaining <= 0 && !mNextSpooler) {
      StopBuffer();
      TStreamSpooler::Destroy(mSpooler);
      mSpooler = nullptr;
      return false;  // the content has drained
    }
  }

  void* region1 = nullptr;
  void* region2 = nullptr;
  DWORD bytes1 = 0, bytes2 = 0;
  // The range starts at 0 or at the middle and is half a buffer long, so it never wraps: region 1
  // covers it all and region 2 stays empty.
  if (!CheckDx(buffer->Lock(offset, half, &region1, &bytes1, &region2, &bytes2, 0), kModule,
               __LINE__)) {
    return false;  // a lost buffer ends the stream
  }
  u32 written = 0;
  if (mSpooler) {
    mEndOfData = !mSpooler->Fill(bytes1, region1, &written, mLooping);
  } else {
    std::memset(region1, 0, bytes1);  // nothing left to feed: silence
    mEndOfData = true;
  }
  if (mEndOfData && mNextSpooler) {
    AdvanceToNext();
    // Joins the follow-up without a gap. If the old sound gave 1500 of 4000 bytes, the next one
    // fills the remaining 2500 from region1 + 1500; Fill clears only the range it is given, so the
    // old tail survives.
    if (written < bytes1) {
      mSpooler->Rewind();
      u8* rest = static_cast<u8*>(region1) + written;
      mEndOfData = !mSpooler->Fill(bytes1 - written, rest, &written, mLooping);
    }
  }
  CheckDx(buffer->Unlock(region1, bytes1, region2, bytes2), kModule, __LINE__);
  return true;
}

void TSoundStream::StopBuffer() {
  if (mBuffer->mSoundBuffer) CheckDx(mBuffer->mSoundBuffer->Stop(), kModule, __LINE__);
}

void TSoundStream::Play(bool once) {
  TSoundLock lock;
  // Only ever set here; QueueNext is what clears it.
  if (once) mOnce = true;
  if (IDirectSoundBuffer* buffer = mBuffer->mSoundBuffer) {
    // Comes before the start because SetVolume also restores a lost buffer.
    SetVolume(mManager->GetGroupVolume(mGroup));
    if (mManager->IsPaused()) {
      // Started in the background: the next SetActive(true) starts it.
      mFocusPaused = true;
      mSuspended = true;
    } else {
      // A streamed sound loops over the buffer while Update replaces the halves behind the cursor.
      CheckDx(buffer->Play(0, 0, once ? 0 : DSBPLAY_LOOPING), kModule, __LINE__);
    }
  }
  mClock.Stop();
  mClock.Start();
}

void TSoundStream::Suspend(bool suspend) {
  TSoundLock lock;
  // The flags are kept in silent mode too, so that a focus change does not resume a
  // stream that was suspended on purpose.
  if (suspend) {
    mSuspended = true;
    StopBuffer();
    // A deliberate suspend must not be undone by Pause(false), which resumes only streams with
    // this flag. Pause(true) therefore sets it after calling Suspend.
    mFocusPaused = false;
    mClock.Pause();
  } else {
    mSuspended = false;
    if (mBuffer->mSoundBuffer) Play(mOnce);
    mClock.Start();
  }
}

void TSoundStream::Pause(bool pause) {
  TSoundLock lock;
  if (pause) {
    if (!mSuspended) {
      Suspend(true);
      mFocusPaused = true;
    }
  } else if (mFocusPaused) {
    Suspend(false);
    mFocusPaused = false;
  }
}

void TSoundStream::Release(bool defer) {
  TSoundLock lock;
  // A second call does nothing, so the stream is handed to the manager once.
  if (mReleased) return;
  mReleased = true;
  StopBuffer();
  TStreamSpooler::Destroy(mNextSpooler);
  mNextSpooler = nullptr;
  // A follow-up that never started is dropped untold; the destructor still tells the due and
  // feeding targets.
  mQueuedNotify.reset();
  // Held to the end: the manager may have had the last other reference.
  std::shared_ptr<TSoundStream> self = shared_from_this();
  if (defer) {
    mManager->DeferStreamRelease(self);
  } else {
    mManager->RemoveStream(self);
  }
}

// On success the stream takes over `next` and destroys a follow-up queued earlier, whose target is
// not told.
bool TSoundStream::QueueNext(const std::shared_ptr<TStreamNotify>& notify, TStreamSpooler* next) {
  TSoundLock lock;
  IDirectSoundBuffer* buffer = mBuffer->mSoundBuffer;
  if (buffer && mEndOfData && mRemaining <= 0) return false;
  if (buffer && mOnce) {
    // A buffer played once stops at its end, which would cut the follow-up off: it has
    // to loop from now on. One that has already stopped at its end cannot go on.
    if (!mSuspended && !mFocusPaused) {
      DWORD status = 0;
      if (FAILED(buffer->GetStatus(&status)) || !(status & DSBSTATUS_PLAYING)) return false;
      CheckDx(buffer->Play(0, 0, DSBPLAY_LOOPING), kModule, __LINE__);
    }
    // Cleared for a suspended stream too: its resume calls Play(mOnce), which then loops.
    mOnce = false;
  }
  mQueuedNotify = notify;
  TStreamSpooler::Destroy(mNextSpooler);
  mNextSpooler = next;
  return true;
}

void TSoundStream::AdvanceToNext() {
  TSoundLock lock;
  TStreamSpooler::Destroy(mSpooler);
  mSpooler = mNextSpooler;
  mNextSpooler = nullptr;
  mEndOfData = false;
  // The follow-up's own end gets a whole buffer's drain.
  if (mCreated) mRemaining = static_cast<i32>(mBufferSize);
  mDueNotify = mFeedNotify;  // delivered by the main thread's next Update
  // During this call mFeedNotify still names the sound that has just finished.
  if (std::shared_ptr<TSoundInstance> instance = mInstance.lock()) instance->AdvanceToNext(this);
  mFeedNotify = mQueuedNotify;
  mQueuedNotify.reset();
}

void TSoundStream::SetPosition(f32 seconds) {
  TSoundLock lock;
  IDirectSoundBuffer* buffer = mBuffer->mSoundBuffer;
  StopBuffer();
  if (mSpooler) mSpooler->Seek(seconds);
  if (buffer) CheckDx(buffer->SetCurrentPosition(0), kModule, __LINE__);
  // Update(true) always picks part 1; if that were also the last part, it would return before
  // filling and the old sound would be heard.
  mLastPart = 0;
  Update(true);
  if (!mSuspended && !mFocusPaused) Play(mOnce);
}

// Linear in hundredths of a decibel: 1 gives 0, 0.5 gives -2500 (-25 dB), and values just above 0
// approach -5000. Exactly 0 jumps to DSBVOLUME_MIN.
i32 TSoundStream::AttenuationOf(f32 volume) {
  if (volume == 0.0f) return DSBVOLUME_MIN;
  f32 clamped = volume;
  if (!(clamped >= 0.0f)) clamped = 0.0f;  // not a number counts as silent too
  if (clamped > 1.0f) clamped = 1.0f;
  return static_cast<i32>(-5000.0f * (1.0f - clamped));
}

void TSoundStream::SetVolume(f32 volume) {
  TSoundLock lock;
  IDirectSoundBuffer* buffer = mBuffer->mSoundBuffer;
  if (!buffer) return;
  DWORD status = 0;
  if (CheckDx(buffer->GetStatus(&status), kModule, __LINE__) && (status & DSBSTATUS_BUFFERLOST)) {
    CheckDx(buffer->Restore(), kModule, __LINE__);
  }
  CheckDx(buffer->SetVolume(AttenuationOf(volume)), kModule, __LINE__);
}

void TSoundStream::SetStopPosition(u32 byteOffset) {
  TSoundLock lock;
  if (!mBuffer->mSoundBuffer || !mBuffer->mNotify || mBufferSize == 0) return;
  // Folds an offset in the whole sound into the ring: 20000 in an 8000-byte buffer becomes 4000.
  mBuffer->mPositions[2].dwOffset = byteOffset % mBufferSize;
  // Passes all three entries, because each call replaces the positions set before.
  CheckDx(mBuffer->mNotify->SetNotificationPositions(3, mBuffer->mPositions), kModule, __LINE__);
}

void TSoundStream::SetInstance(const std::shared_ptr<TSoundInstance>& instance) {
  TSoundLock lock;
  mInstance = instance;
}

std::shared_ptr<TSoundInstance> TSoundStream::GetInstance() const {
  TSoundLock lock;
  return mInstance.lock();
}

void TSoundStream::SetDueNotify(const std::shared_ptr<TStreamNotify>& notify) {
  TSoundLock lock;
  mDueNotify = notify;
}

std::shared_ptr<TStreamNotify> TSoundStream::GetDueNotify() const {
  TSoundLock lock;
  return mDueNotify.lock();
}

bool TSoundStream::IsFeeding(const std::shared_ptr<TStreamNotify>& notify) const {
  TSoundLock lock;
  return SameTarget(mFeedNotify, notify);
}
