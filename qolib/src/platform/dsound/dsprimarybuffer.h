// Stand-in internals: the primary buffer. It stands for the output: its format is the
// device's format and its volume the master gain; it cannot be written.
#pragma once

#include <atomic>

#include "platform/dsound/dsound.h"

class TDsDevice;

class TDsPrimaryBuffer : public IDirectSoundBuffer {
 public:
  TDsPrimaryBuffer(TDsDevice* device, DWORD flags);
  ~TDsPrimaryBuffer() override;

  // The device deletes it; the count only answers the caller.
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

 private:
  std::atomic<ULONG> mRefs{1};
  TDsDevice* mDevice;
  DWORD mFlags;
  LONG mVolume = 0;
  bool mPlaying = false;
};
