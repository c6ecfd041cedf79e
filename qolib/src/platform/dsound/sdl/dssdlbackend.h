// Stand-in internals: the SDL2 backend. The mix is pulled by SDL's audio thread; SDL
// converts to what the hardware (or the driver chosen by SDL_AUDIODRIVER) takes.
#pragma once

#include <cstdint>

#include "platform/dsound/dsbackend.h"

class TDsSdlBackend : public TDsBackend {
 public:
  ~TDsSdlBackend() override;
  bool Open(TDsDevice* device, const WAVEFORMATEX& format) override;
  bool Reformat(const WAVEFORMATEX& format) override;
  void Close() override;

 private:
  static void Callback(void* self, uint8_t* stream, int length);
  bool OpenDevice(const WAVEFORMATEX& format);
  void CloseDevice();

  TDsDevice* mDevice = nullptr;
  WAVEFORMATEX mFormat{};
  uint32_t mDeviceId = 0;
  bool mSubsystem = false;  // holds a reference on SDL's audio subsystem
};
