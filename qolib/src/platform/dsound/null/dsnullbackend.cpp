/*
 * Turns stepped time into frames, has the device mix them into a temporary block and offers that
 * block to a capture shared by all null backends. Everything runs on the caller's thread.
 */
#include "platform/dsound/null/dsnullbackend.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "platform/dsound/dsdevice.h"

namespace {

std::mutex gCaptureMutex;
bool gCapturing = false;
std::vector<int16_t> gCapture;

}  // namespace

void QoDsSetCapture(bool on) {
  std::lock_guard<std::mutex> hold(gCaptureMutex);
  gCapturing = on;
}

std::vector<int16_t> QoDsTakeCapture() {
  std::lock_guard<std::mutex> hold(gCaptureMutex);
  std::vector<int16_t> taken;
  // Swapping empties the capture under the lock without copying; the on/off state is unchanged.
  taken.swap(gCapture);
  return taken;
}

void QoDsAppendCapture(const int16_t* samples, size_t count) {
  std::lock_guard<std::mutex> hold(gCaptureMutex);
  if (gCapturing) gCapture.insert(gCapture.end(), samples, samples + count);
}

bool TDsNullBackend::Open(TDsDevice* device, const WAVEFORMATEX& format) {
  mDevice = device;
  mFormat = format;
  return true;
}

bool TDsNullBackend::Reformat(const WAVEFORMATEX& format) {
  mFormat = format;
  // The remainder was counted at the old rate.
  mCarry = 0;
  return true;
}

void TDsNullBackend::Close() { mDevice = nullptr; }

void TDsNullBackend::AdvanceFrames(uint32_t frames) {
  if (!mDevice || frames == 0) return;
  std::vector<int16_t> out(static_cast<size_t>(frames) * mFormat.nChannels);
  mDevice->Mix(out.data(), frames, mFormat);
  QoDsAppendCapture(out.data(), out.size());
}

void TDsNullBackend::Advance(uint32_t ms) {
  // At 44100 Hz, a 1 ms step adds 44100, giving 44 frames and leaving 100; ten such steps give
  // exactly 441 frames.
  mCarry += static_cast<uint64_t>(ms) * mFormat.nSamplesPerSec;
  const uint64_t frames = mCarry / 1000;
  mCarry %= 1000;
  // Mixed in slices so that a long step needs no large block.
  constexpr uint64_t kSlice = 1 << 16;
  for (uint64_t done = 0; done < frames; done += kSlice) {
    AdvanceFrames(static_cast<uint32_t>(std::min(kSlice, frames - done)));
  }
}
