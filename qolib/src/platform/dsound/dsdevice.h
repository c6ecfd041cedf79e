// Stand-in internals: the device object behind IDirectSound. It owns its buffers and its
// backend, and mixes the playing buffers into the backend's output.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/dsound/dsbackend.h"
#include "platform/dsound/dsound.h"

class TDsBuffer;
class TDsPrimaryBuffer;

class TDsDevice : public IDirectSound {
 public:
  TDsDevice(std::unique_ptr<TDsBackend> backend, const char* backendName);
  TDsDevice(const TDsDevice&) = delete;
  TDsDevice& operator=(const TDsDevice&) = delete;

  // The primary format a device starts with.
  static WAVEFORMATEX DefaultFormat();

  // Opens the backend; false when it has no output device.
  bool Open();

  ULONG AddRef() override;
  ULONG Release() override;
  HRESULT CreateSoundBuffer(const DSBUFFERDESC* desc, LPDIRECTSOUNDBUFFER* buffer,
                            void* outer) override;
  HRESULT GetCaps(DSCAPS* caps) override;
  HRESULT SetCooperativeLevel(HANDLE window, DWORD level) override;

  // Mixes every playing buffer into `frames` frames of 16-bit output in `format` (the
  // backend's). Any thread.
  void Mix(int16_t* out, uint32_t frames, const WAVEFORMATEX& format);

  // Guards the buffer list and every buffer's state.
  std::mutex& Mutex() { return mMutex; }
  DWORD CooperativeLevel();
  WAVEFORMATEX Format();
  HRESULT SetPrimaryFormat(const WAVEFORMATEX& format);
  // Master gain from the primary buffer's volume.
  void SetMasterGain(float gain);
  bool AnyPlaying();  // lock held by the caller

  // A secondary buffer's last reference went: unlist and delete it.
  void DestroyBuffer(TDsBuffer* buffer);

  TDsBackend* Backend() { return mBackend.get(); }
  const char* BackendName() const { return mBackendName; }
  std::vector<TDsBuffer*> Buffers();  // takes the lock
  void LoseBuffers();

 private:
  ~TDsDevice() override;

  std::atomic<ULONG> mRefs{1};
  std::mutex mMutex;
  std::unique_ptr<TDsBackend> mBackend;
  const char* mBackendName;
  WAVEFORMATEX mFormat;
  DWORD mLevel = 0;
  float mMasterGain = 1.0f;
  TDsPrimaryBuffer* mPrimary = nullptr;
  std::vector<TDsBuffer*> mBuffers;
  std::vector<float> mMix;
};

// Signals a notification event through the installed hook (lock held).
void QoDsSignal(HANDLE event);
// Validates a PCM format: 8 or 16 bits, 1 or 2 channels, a supported rate, consistent
// block alignment and byte rate.
bool QoDsIsValidFormat(const WAVEFORMATEX& format);
// GetFormat for both kinds of buffer: copies `format` out, or only tells its size.
HRESULT QoDsCopyFormat(const WAVEFORMATEX& format, LPWAVEFORMATEX out, DWORD sizeAllocated,
                       DWORD* sizeWritten);
// Gain factor of an attenuation in hundredths of a decibel.
float QoDsGainOf(LONG volume);
