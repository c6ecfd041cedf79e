// Stand-in internals: a secondary buffer. Its state is guarded by the device's lock;
// the mixer reads it from the backend's thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/dsound/dsound.h"

class TDsDevice;

class TDsBuffer : public IDirectSoundBuffer, public IDirectSoundNotify {
 public:
  TDsBuffer(TDsDevice* device, DWORD flags, DWORD bytes, const WAVEFORMATEX& format);
  TDsBuffer(const TDsBuffer&) = delete;
  TDsBuffer& operator=(const TDsBuffer&) = delete;
  ~TDsBuffer() override;

  // One count for both interfaces, as one object.
  ULONG AddRef() override;
  ULONG Release() override;
  HRESULT QueryInterface(const DSIID& iid, void** object) override;
  HRESULT GetCurrentPosition(DWORD* playCursor, DWORD* writeCursor) override;
  HRESULT GetFormat(LPWAVEFORMATEX format, DWORD sizeAllocated, DWORD* sizeWritten) override;
  HRESULT GetVolume(LONG* volume) override;
  HRESULT GetStatus(DWORD* status) override;
  HRESULT Lock(DWORD offset, DWORD bytes, void** ptr1, DWORD* bytes1, void** ptr2,
               DWORD* bytes2, DWORD flags) override;
  HRESULT Play(DWORD reserved, DWORD priority, DWORD flags) override;
  HRESULT SetCurrentPosition(DWORD position) override;
  HRESULT SetFormat(const WAVEFORMATEX* format) override;
  HRESULT SetVolume(LONG volume) override;
  HRESULT Stop() override;
  HRESULT Unlock(void* ptr1, DWORD bytes1, void* ptr2, DWORD bytes2) override;
  HRESULT Restore() override;
  HRESULT SetNotificationPositions(DWORD count, const DSBPOSITIONNOTIFY* positions) override;

  // Mixer side, device lock held: adds this buffer's contribution to `frames` frames of
  // `out`-format samples in `mix`, moving the play cursor.
  void MixInto(float* mix, uint32_t frames, const WAVEFORMATEX& out);
  void Lose();  // lock held
  bool IsPlaying() const { return mPlaying; }

 private:
  // A region handed out by Lock: the caller writes a private copy that Unlock commits,
  // so the mixer never reads memory that the caller is writing.
  struct TLockRegion {
    std::unique_ptr<uint8_t[]> mCopy;
    DWORD mOffset;
    DWORD mBytes1;
    DWORD mBytes2;
  };

  DWORD PlayByte() const { return mPlayFrame * mFormat.nBlockAlign; }
  DWORD WriteByte() const;
  void ReadFrame(DWORD frame, float* left, float* right) const;
  void SignalCrossed(DWORD startByte, uint64_t advancedBytes);
  void SignalStop();

  std::atomic<ULONG> mRefs{1};
  TDsDevice* mDevice;
  DWORD mFlags;
  WAVEFORMATEX mFormat;
  std::vector<uint8_t> mData;
  DWORD mFrames;
  DWORD mLeadBytes;  // how far the write cursor runs ahead while playing
  DWORD mPlayFrame = 0;
  double mPhase = 0.0;  // fraction of a source frame (rate conversion)
  bool mPlaying = false;
  bool mLooping = false;
  bool mLost = false;
  LONG mVolume = 0;
  float mGain = 1.0f;
  std::vector<DSBPOSITIONNOTIFY> mNotify;
  std::vector<TLockRegion> mLocks;
};
