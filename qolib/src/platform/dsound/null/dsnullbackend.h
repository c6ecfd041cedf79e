// Stand-in internals: the null backend. Nothing is played; a virtual clock that tests
// step by hand (QoDsAdvance) pulls the mix and may capture it.
#pragma once

#include <cstdint>

#include "platform/dsound/dsbackend.h"

class TDsNullBackend : public TDsBackend {
 public:
  bool Open(TDsDevice* device, const WAVEFORMATEX& format) override;
  bool Reformat(const WAVEFORMATEX& format) override;
  void Close() override;

  // Mixes `frames` output frames (appended to the capture while it is on).
  void AdvanceFrames(uint32_t frames);
  // Mixes the frames of `ms` milliseconds; the fraction of a frame is carried over.
  void Advance(uint32_t ms);

 private:
  TDsDevice* mDevice = nullptr;
  WAVEFORMATEX mFormat{};
  uint64_t mCarry = 0;  // ms x rate not yet turned into frames, in 1/1000 frames
};

// The null backend's capture of mixed output (dsound_test_config.h).
void QoDsAppendCapture(const int16_t* samples, size_t count);
