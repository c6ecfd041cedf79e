/*
 * Keeps one secondary buffer's samples, cursor, open locks and notifications, and adds its sound
 * to the device's mix. Callers write through Lock and Unlock, which work on private copies, while
 * MixInto reads the committed samples and moves the play cursor. Both sides share this state under
 * the device's mutex: the interface calls that touch it take the mutex themselves, while MixInto,
 * Lose and the signalling helpers expect it to be held. A lost buffer refuses Lock and Play until
 * Restore.
 */
#include "platform/dsound/dsbuffer.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "platform/dsound/dsdevice.h"
#include "platform/dsound/dsfaults.h"

namespace {

// The write cursor leads the play cursor by about this much while playing.
constexpr DWORD kLeadMs = 10;

}  // namespace

TDsBuffer::TDsBuffer(TDsDevice* device, DWORD flags, DWORD bytes, const WAVEFORMATEX& format)
    : mDevice(device), mFlags(flags), mFormat(format), mData(bytes, 0) {
  mFormat.cbSize = 0;
  const DWORD align = mFormat.nBlockAlign;
  mFrames = bytes / align;
  // Whole frames; a playing buffer never shows write == play, so the lead stays below
  // the buffer's length.
  DWORD lead = (mFormat.nAvgBytesPerSec * kLeadMs / 1000) / align * align;
  if (lead == 0) lead = align;
  DWORD most = mFrames > 1 ? (mFrames - 1) * align : 0;
  // At 44100 Hz in 16-bit stereo, 10 ms is 1764 bytes; a 400-byte buffer cuts the lead to 396, and
  // a one-frame buffer to 0.
  mLeadBytes = std::min(lead, most);
  // 8-bit silence is the middle value.
  if (mFormat.wBitsPerSample == 8) std::fill(mData.begin(), mData.end(), uint8_t{0x80});
}

TDsBuffer::~TDsBuffer() = default;

ULONG TDsBuffer::AddRef() { return ++mRefs; }

ULONG TDsBuffer::Release() {
  ULONG left = --mRefs;
  // The device unlists and deletes this object, so only the local count may be used afterwards.
  if (left == 0) mDevice->DestroyBuffer(this);
  return left;
}

HRESULT TDsBuffer::QueryInterface(const DSIID& iid, void** object) {
  if (!object) return DSERR_INVALIDPARAM;
  *object = nullptr;
  if (iid.mId == IID_IDirectSoundBuffer.mId) {
    AddRef();
    *object = static_cast<IDirectSoundBuffer*>(this);
    return DS_OK;
  }
  // The notify interface exists only for buffers created with the position-notify flag.
  if (iid.mId != IID_IDirectSoundNotify.mId || !(mFlags & DSBCAPS_CTRLPOSITIONNOTIFY)) {
    return DSERR_NOINTERFACE;
  }
  if (HRESULT hr = QoDsTakeFault(kQoDsCallQueryNotify); FAILED(hr)) return hr;
  AddRef();
  *object = static_cast<IDirectSoundNotify*>(this);
  return DS_OK;
}

// While playing, the lead wraps at the end: with 4000 bytes, play at 3600 and a lead of 1764, the
// write cursor is at 1364. When stopped, both cursors are equal.
DWORD TDsBuffer::WriteByte() const {
  if (!mPlaying) return PlayByte();
  return static_cast<DWORD>((PlayByte() + mLeadBytes) % mData.size());
}

HRESULT TDsBuffer::GetCurrentPosition(DWORD* playCursor, DWORD* writeCursor) {
  if (HRESULT hr = QoDsTakeFault(kQoDsCallGetCurrentPosition); FAILED(hr)) return hr;
  std::lock_guard<std::mutex> hold(mDevice->Mutex());
  if (playCursor) *playCursor = PlayByte();
  if (writeCursor) *writeCursor = WriteByte();
  return DS_OK;
}

HRESULT TDsBuffer::GetFormat(LPWAVEFORMATEX format, DWORD sizeAllocated, DWORD* sizeWritten) {
  return QoDsCopyFormat(mFormat, format, sizeAllocated, sizeWritten);
}

HRESULT TDsBuffer::GetVolume(LONG* volume) {
  if (!volume) return DSERR_INVALIDPARAM;
  if (!(mFlags & DSBCAPS_CTRLVOLUME)) return DSERR_CONTROLUNAVAIL;
  std::lock_guard<std::mutex> hold(mDevice->Mutex());
  *volume = mVolume;
  return DS_OK;
}

HRESULT TDsBuffer::GetStatus(DWORD* status) {
  if (!status) return DSERR_INVALIDPARAM;
  std::lock_guard<std::mutex> hold(mDevice->Mutex());
  *status = 0;
  if (mLost) *status |= DSBSTATUS_BUFFERLOST;
  if (mPlaying) *status |= DSBSTATUS_PLAYING | (mLooping ? DSBSTATUS_LOOPING : 0);
  return DS_OK;
}

HRESULT TDsBuffer::Lock(DWORD offset, DWORD bytes, void** ptr1, DWORD* bytes1, void** ptr2,
                        DWORD* bytes2, DWORD flags) {
  if (!ptr1 || !bytes1) return DSERR_INVALIDPARAM;
  *ptr1 = nullptr;
  *bytes1 = 0;
  if (ptr2) *ptr2 = nullptr;
  if (bytes2) *bytes2 = 0;
  if (HRESULT hr = QoDsTakeFault(kQoDsCallLock); FAILED(hr)) return hr;
  std::lock_guard<std::mutex> hold(mDevice->Mutex());
  if (mLost) return DSERR_BUFFERLOST;
  const DWORD size = static_cast<DWORD>(mData.size());
  // The flags override the arguments, and together they give the whole buffer starting at the
  // write cursor.
  if (flags & DSBLOCK_FROMWRITECURSOR) offset = WriteByte();
  if (flags & DSBLOCK_ENTIREBUFFER) bytes = size;
  if (offset >= size || bytes == 0 || bytes > size) return DSERR_INVALIDPARAM;
  // A region past the end wraps to the start: 300 bytes at offset 900 of 1000 give 100 and then
  // 200.
  const DWORD first = std::min(bytes, size - offset);
  const DWORD second = bytes - first;
  if (second > 0 && !ptr2) return DSERR_INVALIDPARAM;

  // One block holds both parts back to back. It is filled with the current samples, so bytes the
  // caller leaves alone are written back as they were at the time of the lock.
  TLockRegion region{std::make_unique<uint8_t[]>(bytes), offset, first, second};
  std::memcpy(region.mCopy.get(), mData.data() + offset, first);
  std::memcpy(region.mCopy.get() + first, mData.data(), second);
  *ptr1 = region.mCopy.get();
  *bytes1 = first;
  if (second > 0) {
    *ptr2 = region.mCopy.get() + first;
    *bytes2 = second;
  }
  // Moving the region keeps its heap block in place, so the pointers just handed out stay valid
  // until Unlock.
  mLocks.push_back(std::move(region));
  return DS_OK;
}

HRESULT TDsBuffer::Unlock(void* ptr1, DWORD bytes1, void* ptr2, DWORD bytes2) {
  std::lock_guard<std::mutex> hold(mDevice->Mutex());
  // The first pointer identifies the region, so several locks may be open and end in any order.
  auto it = std::find_if(mLocks.begin(), mLocks.end(),
                         [ptr1](const TLockRegion& r) { return r.mCopy.get() == ptr1; });
  if (it == mLocks.end()) return DSERR_INVALIDPARAM;
  const uint8_t* copy = it->mCopy.get();
  const bool secondOk = bytes2 == 0 || ptr2 == copy + it->mBytes1;
  // Fewer bytes than were locked may be committed, but not more. A call refused here leaves the
  // region open, whereas a fault below drops it without writing.
  if (bytes1 > it->mBytes1 || bytes2 > it->mBytes2 || !secondOk) return DSERR_INVALIDPARAM;
  if (HRESULT hr = QoDsTakeFault(kQoDsCallUnlock); FAILED(hr)) {
    mLocks.erase(it);
    return hr;
  }
  // A buffer lost while locked keeps its (silent) content.
  if (!mLost) {
    std::memcpy(mData.data() + it->mOffset, copy, bytes1);
    // The second part exists only after a wrap, so it belongs at the start of the buffer.
    std::memcpy(mData.data(), copy + it->mBytes1, bytes2);
  }
  mLocks.erase(it);
  return DS_OK;
}

HRESULT TDsBuffer::Play(DWORD reserved, DWORD priority, DWORD flags) {
  if (reserved != 0 || priority != 0) return DSERR_INVALIDPARAM;
  if (HRESULT hr = QoDsTakeFault(kQoDsCallPlay); FAILED(hr)) return hr;
  std::lock_guard<std::mutex> hold(mDevice->Mutex());
  if (mLost) return DSERR_BUFFERLOST;
  // The cursor is not moved: play resumes where Stop left it, and a call during play only changes
  // the looping mode.
  mPlaying = true;
  mLooping = (flags & DSBPLAY_LOOPING) != 0;
  return DS_OK;
}

HRESULT TDsBuffer::SetCurrentPosition(DWORD position) {
  if (HRESULT hr = QoDsTakeFault(kQoDsCallSetCurrentPosition); FAILED(hr)) return hr;
  std::lock_guard<std::mutex> hold(mDevice->Mutex());
  if (position >= mData.size()) return DSERR_INVALIDPARAM;
  // Rounds down to a whole frame: with 4-byte frames, position 10 becomes frame 2, byte 8.
  mPlayFrame = position / mFormat.nBlockAlign;
  mPhase = 0.0;
  return DS_OK;
}

HRESULT TDsBuffer::SetFormat(const WAVEFORMATEX*) { return DSERR_INVALIDCALL; }

HRESULT TDsBuffer::SetVolume(LONG volume) {
  if (!(mFlags & DSBCAPS_CTRLVOLUME)) return DSERR_CONTROLUNAVAIL;
  if (volume < DSBVOLUME_MIN || volume > DSBVOLUME_MAX) return DSERR_INVALIDPARAM;
  if (HRESULT hr = QoDsTakeFault(kQoDsCallSetVolume); FAILED(hr)) return hr;
  std::lock_guard<std::mutex> hold(mDevice->Mutex());
  mVolume = volume;
  // Computed once here, so the mixer only has to multiply.
  mGain = QoDsGainOf(volume);
  return DS_OK;
}

HRESULT TDsBuffer::Stop() {
  if (HRESULT hr = QoDsTakeFault(kQoDsCallStop); FAILED(hr)) return hr;
  std::lock_guard<std::mutex> hold(mDevice->Mutex());
  // Stop events fire only when play really ends; stopping an idle buffer signals nothing.
  if (mPlaying) {
    mPlaying = false;
    SignalStop();
  }
  return DS_OK;
}

HRESULT TDsBuffer::Restore() {
  if (HRESULT hr = QoDsTakeFault(kQoDsCallRestore); FAILED(hr)) return hr;
  std::lock_guard<std::mutex> hold(mDevice->Mutex());
  if (mLost) {
    // The old samples are gone after a loss, so the caller must write them again. Play also has to
    // be called again, because Lose cleared the playing state.
    std::fill(mData.begin(), mData.end(), static_cast<uint8_t>(mFormat.wBitsPerSample == 8 ? 0x80 : 0));
    mLost = false;
  }
  return DS_OK;
}

HRESULT TDsBuffer::SetNotificationPositions(DWORD count, const DSBPOSITIONNOTIFY* positions) {
  if (count > 0 && !positions) return DSERR_INVALIDPARAM;
  if (HRESULT hr = QoDsTakeFault(kQoDsCallSetNotificationPositions); FAILED(hr)) return hr;
  std::lock_guard<std::mutex> hold(mDevice->Mutex());
  if (mPlaying) return DSERR_INVALIDCALL;
  // The whole list is checked before any of it is stored, so a bad offset leaves the old list in
  // force. A count of 0 clears it.
  for (DWORD i = 0; i < count; ++i) {
    if (positions[i].dwOffset != DSBPN_OFFSETSTOP && positions[i].dwOffset >= mData.size()) {
      return DSERR_INVALIDPARAM;
    }
  }
  mNotify.assign(positions, positions + count);
  return DS_OK;
}

// Regions still locked stay in the list, so that a later Unlock finds and frees them.
void TDsBuffer::Lose() {
  if (mPlaying) {
    mPlaying = false;
    SignalStop();
  }
  mLost = true;
}

void TDsBuffer::SignalStop() {
  for (const DSBPOSITIONNOTIFY& n : mNotify) {
    if (n.dwOffset == DSBPN_OFFSETSTOP) QoDsSignal(n.hEventNotify);
  }
}

void TDsBuffer::SignalCrossed(DWORD startByte, uint64_t advancedBytes) {
  if (advancedBytes == 0) return;
  const uint64_t size = mData.size();
  for (const DSBPOSITIONNOTIFY& n : mNotify) {
    if (n.dwOffset == DSBPN_OFFSETSTOP) continue;
    // Distance the cursor had to travel to reach the offset; reaching it counts.
    uint64_t distance = (n.dwOffset + size - startByte) % size;
    // An offset equal to the start needs a full lap. With 1000 bytes, a start of 900 and an
    // advance of 200, offset 50 is 150 away and fires, while offset 900 does not.
    if (distance == 0) distance = size;
    if (distance <= advancedBytes) QoDsSignal(n.hEventNotify);
  }
}

void TDsBuffer::ReadFrame(DWORD frame, float* left, float* right) const {
  const uint8_t* p = mData.data() + static_cast<size_t>(frame) * mFormat.nBlockAlign;
  float s[2] = {0.0f, 0.0f};
  for (int c = 0; c < mFormat.nChannels; ++c) {
    if (mFormat.wBitsPerSample == 16) {
      s[c] = static_cast<int16_t>(static_cast<uint16_t>(p[2 * c] | (p[2 * c + 1] << 8)));
    } else {
      // 8-bit samples are unsigned around 128; scaling brings them to the 16-bit range, so 0 gives
      // -32768 and 255 gives 32512.
      s[c] = static_cast<float>((p[c] - 128) * 256);
    }
  }
  *left = s[0];
  *right = mFormat.nChannels == 2 ? s[1] : s[0];
}

// Resamples by linear interpolation between the current frame and the next. The step is source
// frames per output frame: 22050 Hz into 44100 Hz gives 0.5, so every second output frame lies
// halfway between two source frames.
void TDsBuffer::MixInto(float* mix, uint32_t frames, const WAVEFORMATEX& out) {
  if (!mPlaying || mFrames == 0) return;
  const double step = static_cast<double>(mFormat.nSamplesPerSec) / out.nSamplesPerSec;
  const DWORD startByte = PlayByte();
  uint64_t advancedFrames = 0;
  bool ended = false;
  for (uint32_t i = 0; i < frames && !ended; ++i) {
    DWORD next = mPlayFrame + 1;
    // The last frame blends into the first when looping; otherwise it blends with itself, so
    // nothing is read past the end.
    if (next >= mFrames) next = mLooping ? 0 : mPlayFrame;
    float l0, r0, l1, r1;
    ReadFrame(mPlayFrame, &l0, &r0);
    ReadFrame(next, &l1, &r1);
    const float t = static_cast<float>(mPhase);
    const float l = (l0 + (l1 - l0) * t) * mGain;
    const float r = (r0 + (r1 - r0) * t) * mGain;
    if (out.nChannels == 2) {
      mix[2 * i] += l;
      mix[2 * i + 1] += r;
    } else {
      mix[i] += (l + r) * 0.5f;
    }
    mPhase += step;
    // A step above 1 can pass several source frames at once, and each must be counted for the
    // notifications.
    while (mPhase >= 1.0) {
      mPhase -= 1.0;
      ++advancedFrames;
      if (++mPlayFrame < mFrames) continue;
      mPlayFrame = 0;
      if (!mLooping) {
        ended = true;
        break;
      }
    }
  }
  // Offsets are signalled before the stop event. The count of frames advanced is used because the
  // cursor itself may have wrapped.
  SignalCrossed(startByte, advancedFrames * mFormat.nBlockAlign);
  // The cursor is already back at 0, so the next Play starts from the beginning.
  if (ended) {
    mPlaying = false;
    mPhase = 0.0;
    SignalStop();
  }
}
