// Stand-in internals: where a device's mixed output goes.
#pragma once

#include <memory>

#include "platform/dsound/dsound.h"

class TDsDevice;

class TDsBackend {
 public:
  virtual ~TDsBackend();
  // Starts taking mixed output from `device` (TDsDevice::Mix) in `format` (16-bit PCM).
  // False when there is no output device.
  virtual bool Open(TDsDevice* device, const WAVEFORMATEX& format) = 0;
  // Switches to another output format; false keeps the old one. Called without the
  // device's lock held.
  virtual bool Reformat(const WAVEFORMATEX& format) = 0;
  // Stops taking output; no Mix call runs after it returns. Called without the lock.
  virtual void Close() = 0;
};

// "null" or "sdl"; null for an unknown name.
std::unique_ptr<TDsBackend> QoDsMakeBackend(const char* name);
