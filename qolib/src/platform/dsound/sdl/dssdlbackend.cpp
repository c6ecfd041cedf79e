/*
 * Lets SDL's audio callback pull the mix from the device. Open starts the subsystem and then an
 * audio device; Reformat replaces only the audio device, and Close undoes both and may be called
 * repeatedly.
 */
#include "platform/dsound/sdl/dssdlbackend.h"

#include <SDL.h>

#include "platform/dsound/dsdevice.h"

TDsSdlBackend::~TDsSdlBackend() { Close(); }

bool TDsSdlBackend::Open(TDsDevice* device, const WAVEFORMATEX& format) {
  mDevice = device;
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
  // Set before the device is opened, so Close still shuts the subsystem down if that fails.
  mSubsystem = true;
  return OpenDevice(format);
}

bool TDsSdlBackend::OpenDevice(const WAVEFORMATEX& format) {
  SDL_AudioSpec want{};
  want.freq = static_cast<int>(format.nSamplesPerSec);
  want.format = AUDIO_S16SYS;
  want.channels = static_cast<Uint8>(format.nChannels);
  want.samples = 1024;
  want.callback = &TDsSdlBackend::Callback;
  want.userdata = this;
  SDL_AudioSpec have{};
  // No changes allowed: SDL converts our format to the hardware's.
  SDL_AudioDeviceID id = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (id == 0) return false;
  mFormat = format;
  mDeviceId = id;
  // SDL opens devices paused, so the callback starts only now, after mFormat is set.
  SDL_PauseAudioDevice(id, 0);
  return true;
}

void TDsSdlBackend::CloseDevice() {
  if (mDeviceId != 0) {
    // Waits for a running callback to return.
    SDL_CloseAudioDevice(mDeviceId);
    mDeviceId = 0;
  }
}

bool TDsSdlBackend::Reformat(const WAVEFORMATEX& format) {
  if (!mSubsystem) return false;
  // Bit depth is not compared, because the output is 16-bit whatever the format says.
  if (format.nSamplesPerSec == mFormat.nSamplesPerSec && format.nChannels == mFormat.nChannels) {
    return true;
  }
  const WAVEFORMATEX old = mFormat;
  CloseDevice();
  if (OpenDevice(format)) return true;
  // Goes back to the previous format; false still reports that the new one was refused.
  OpenDevice(old);
  return false;
}

void TDsSdlBackend::Close() {
  // Must precede clearing mDevice, which a running callback uses.
  CloseDevice();
  if (mSubsystem) {
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    mSubsystem = false;
  }
  mDevice = nullptr;
}

void TDsSdlBackend::Callback(void* self, uint8_t* stream, int length) {
  auto* backend = static_cast<TDsSdlBackend*>(self);
  // Length is in bytes: 4096 bytes of 16-bit stereo are 1024 frames.
  const uint32_t frames = static_cast<uint32_t>(length) / (2u * backend->mFormat.nChannels);
  backend->mDevice->Mix(reinterpret_cast<int16_t*>(stream), frames, backend->mFormat);
}
