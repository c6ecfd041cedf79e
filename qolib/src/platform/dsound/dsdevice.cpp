/*
 * Runs the sound device: it creates and owns the buffers, holds the output format and master gain,
 * and mixes the secondary buffers for the backend. After Open the backend pulls sound through Mix,
 * which takes the same mutex as buffer creation, removal and the buffers' own calls. Backend calls
 * that change or end the output are made without that mutex, since a running Mix may need it to
 * finish. The cooperative level must be set before a buffer can be created.
 */
#include "platform/dsound/dsdevice.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/dsound/dsbuffer.h"
#include "platform/dsound/dsfaults.h"
#include "platform/dsound/dsprimarybuffer.h"
#include "platform/dsound/dsregistry.h"

const DSIID IID_IDirectSoundBuffer = {1};
const DSIID IID_IDirectSoundNotify = {2};

TDsBackend::~TDsBackend() = default;

// The derived fields must agree: 16-bit stereo at 44100 Hz needs a block of 4 and 176400 bytes per
// second. Buffers rely on this, as they divide by the block size and read at most two channels.
bool QoDsIsValidFormat(const WAVEFORMATEX& f) {
  if (f.wFormatTag != WAVE_FORMAT_PCM) return false;
  if (f.wBitsPerSample != 8 && f.wBitsPerSample != 16) return false;
  if (f.nChannels < 1 || f.nChannels > 2) return false;
  if (f.nSamplesPerSec < DSBFREQUENCY_MIN || f.nSamplesPerSec > DSBFREQUENCY_MAX) return false;
  if (f.nBlockAlign != f.nChannels * f.wBitsPerSample / 8) return false;
  return f.nAvgBytesPerSec == f.nBlockAlign * f.nSamplesPerSec;
}

HRESULT QoDsCopyFormat(const WAVEFORMATEX& format, LPWAVEFORMATEX out, DWORD sizeAllocated,
                       DWORD* sizeWritten) {
  // Without an output structure the call only reports the size needed.
  if (!out) {
    if (!sizeWritten) return DSERR_INVALIDPARAM;
    *sizeWritten = sizeof(WAVEFORMATEX);
    return DS_OK;
  }
  if (sizeAllocated < sizeof(WAVEFORMATEX)) return DSERR_INVALIDPARAM;
  *out = format;
  if (sizeWritten) *sizeWritten = sizeof(WAVEFORMATEX);
  return DS_OK;
}

// Volume is in hundredths of a decibel: 0 gives 1.0 and -600 about 0.5. The minimum is made
// exactly silent.
float QoDsGainOf(LONG volume) {
  if (volume <= DSBVOLUME_MIN) return 0.0f;
  return static_cast<float>(std::pow(10.0, volume / 2000.0));
}

WAVEFORMATEX TDsDevice::DefaultFormat() {
  WAVEFORMATEX f{};
  f.wFormatTag = WAVE_FORMAT_PCM;
  f.nChannels = 2;
  f.nSamplesPerSec = 44100;
  f.wBitsPerSample = 16;
  f.nBlockAlign = 4;
  f.nAvgBytesPerSec = 44100 * 4;
  return f;
}

TDsDevice::TDsDevice(std::unique_ptr<TDsBackend> backend, const char* backendName)
    : mBackend(std::move(backend)), mBackendName(backendName), mFormat(DefaultFormat()) {}

TDsDevice::~TDsDevice() {
  // Nothing mixes once the backend is closed; then the buffers go with the device.
  QoDsUnregisterDevice(this);
  mBackend->Close();
  // Buffers are deleted whatever their reference counts, so pointers that callers still hold end
  // with the device.
  for (TDsBuffer* b : mBuffers) delete b;
  delete mPrimary;
}

bool TDsDevice::Open() { return mBackend->Open(this, mFormat); }

ULONG TDsDevice::AddRef() { return ++mRefs; }

ULONG TDsDevice::Release() {
  ULONG left = --mRefs;
  if (left == 0) delete this;
  return left;
}

HRESULT TDsDevice::CreateSoundBuffer(const DSBUFFERDESC* desc, LPDIRECTSOUNDBUFFER* buffer,
                                     void* outer) {
  if (!buffer || !desc || desc->dwSize != sizeof(DSBUFFERDESC)) return DSERR_INVALIDPARAM;
  *buffer = nullptr;
  if (outer) return DSERR_NOAGGREGATION;
  std::lock_guard<std::mutex> hold(mMutex);
  // Level 0 means that no SetCooperativeLevel call has succeeded yet.
  if (mLevel == 0) return DSERR_UNINITIALIZED;
  if (desc->dwFlags & DSBCAPS_PRIMARYBUFFER) {
    if (desc->dwBufferBytes != 0 || desc->lpwfxFormat) return DSERR_INVALIDPARAM;
    if (HRESULT hr = QoDsTakeFault(kQoDsCallCreatePrimary); FAILED(hr)) return hr;
    // There is one primary buffer: a later request shares it through another reference, and the
    // flags of that request have no effect.
    if (mPrimary) {
      mPrimary->AddRef();
    } else {
      mPrimary = new TDsPrimaryBuffer(this, desc->dwFlags);
    }
    *buffer = mPrimary;
    return DS_OK;
  }
  if (!desc->lpwfxFormat || !QoDsIsValidFormat(*desc->lpwfxFormat)) return DSERR_BADFORMAT;
  if (desc->dwBufferBytes < DSBSIZE_MIN || desc->dwBufferBytes > DSBSIZE_MAX) {
    return DSERR_INVALIDPARAM;
  }
  if (HRESULT hr = QoDsTakeFault(kQoDsCallCreateSecondary); FAILED(hr)) return hr;
  // The new buffer's single reference belongs to the caller; the list keeps a plain pointer
  // without a reference.
  TDsBuffer* made = new TDsBuffer(this, desc->dwFlags, desc->dwBufferBytes, *desc->lpwfxFormat);
  mBuffers.push_back(made);
  *buffer = made;
  return DS_OK;
}

HRESULT TDsDevice::GetCaps(DSCAPS* caps) {
  if (!caps || caps->dwSize != sizeof(DSCAPS)) return DSERR_INVALIDPARAM;
  std::memset(caps, 0, sizeof(DSCAPS));
  caps->dwSize = sizeof(DSCAPS);
  caps->dwFlags = DSCAPS_PRIMARYMONO | DSCAPS_PRIMARYSTEREO | DSCAPS_PRIMARY16BIT |
                  DSCAPS_CONTINUOUSRATE | DSCAPS_EMULDRIVER | DSCAPS_SECONDARYMONO |
                  DSCAPS_SECONDARYSTEREO | DSCAPS_SECONDARY16BIT;
  caps->dwMinSecondarySampleRate = DSBFREQUENCY_MIN;
  caps->dwMaxSecondarySampleRate = DSBFREQUENCY_MAX;
  caps->dwPrimaryBuffers = 1;
  return DS_OK;
}

HRESULT TDsDevice::SetCooperativeLevel(HANDLE window, DWORD level) {
  if (!window || level < DSSCL_NORMAL || level > DSSCL_WRITEPRIMARY) return DSERR_INVALIDPARAM;
  if (HRESULT hr = QoDsTakeFault(kQoDsCallSetCooperativeLevel); FAILED(hr)) return hr;
  std::lock_guard<std::mutex> hold(mMutex);
  mLevel = level;
  return DS_OK;
}

DWORD TDsDevice::CooperativeLevel() {
  std::lock_guard<std::mutex> hold(mMutex);
  return mLevel;
}

WAVEFORMATEX TDsDevice::Format() {
  std::lock_guard<std::mutex> hold(mMutex);
  return mFormat;
}

HRESULT TDsDevice::SetPrimaryFormat(const WAVEFORMATEX& format) {
  if (CooperativeLevel() < DSSCL_PRIORITY) return DSERR_PRIOLEVELNEEDED;
  // The mix is made in 16 bits; an 8-bit primary format is not offered.
  if (!QoDsIsValidFormat(format) || format.wBitsPerSample != 16) return DSERR_BADFORMAT;
  // Done before taking the lock, as the backend requires, and before storing the format, so a
  // refusal leaves the old one in place.
  if (!mBackend->Reformat(format)) return DSERR_GENERIC;
  std::lock_guard<std::mutex> hold(mMutex);
  mFormat = format;
  return DS_OK;
}

void TDsDevice::SetMasterGain(float gain) {
  std::lock_guard<std::mutex> hold(mMutex);
  mMasterGain = gain;
}

bool TDsDevice::AnyPlaying() {
  return std::any_of(mBuffers.begin(), mBuffers.end(),
                     [](TDsBuffer* b) { return b->IsPlaying(); });
}

void TDsDevice::DestroyBuffer(TDsBuffer* buffer) {
  {
    // Once unlisted under the lock, the buffer is out of the mixer's reach and can be deleted
    // after the lock is released.
    std::lock_guard<std::mutex> hold(mMutex);
    mBuffers.erase(std::remove(mBuffers.begin(), mBuffers.end(), buffer), mBuffers.end());
  }
  delete buffer;
}

// Returns a copy of the list, without adding references to the buffers in it.
std::vector<TDsBuffer*> TDsDevice::Buffers() {
  std::lock_guard<std::mutex> hold(mMutex);
  return mBuffers;
}

void TDsDevice::LoseBuffers() {
  std::lock_guard<std::mutex> hold(mMutex);
  for (TDsBuffer* b : mBuffers) b->Lose();
}

// Works in the format the backend passes, which sets how many samples are written to the output.
void TDsDevice::Mix(int16_t* out, uint32_t frames, const WAVEFORMATEX& format) {
  const size_t count = static_cast<size_t>(frames) * format.nChannels;
  std::lock_guard<std::mutex> hold(mMutex);
  mMix.assign(count, 0.0f);
  for (TDsBuffer* b : mBuffers) b->MixInto(mMix.data(), frames, format);
  for (size_t i = 0; i < count; ++i) {
    // Limiting comes after the sum and the gain, so buffers add at full precision: 30000 and 10000
    // at gain 1 give 32767 instead of wrapping round.
    float v = std::clamp(mMix[i] * mMasterGain, -32768.0f, 32767.0f);
    out[i] = static_cast<int16_t>(std::lrint(v));
  }
}
