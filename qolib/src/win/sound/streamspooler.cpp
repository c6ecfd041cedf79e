/*
 * Feeds a stream from a data source by byte position: Fill reads onward from it, and Seek moves it
 * to a frame boundary.
 */
#include "win/sound/streamspooler.h"

#include <cmath>
#include <cstring>

#include "win/sound/sounddatasource.h"

TStreamSpooler::TStreamSpooler(std::shared_ptr<TSoundDataSource> source)
    : mSource(std::move(source)) {}

TStreamSpooler::~TStreamSpooler() = default;

// Returns false when the data ran out before `bytes`. With 1000 bytes left and 4000 wanted, a
// plain sound writes 1000, leaves 3000 zeroed and returns false; a looping one takes 3000 from the
// start and returns true. Data that ends exactly with the request still returns true, and the next
// call reports the end.
bool TStreamSpooler::Fill(u32 bytes, void* dest, u32* written, bool loop) {
  std::memset(dest, 0, bytes);
  *written = 0;
  if (!mSource || bytes == 0) return true;
  u8* out = static_cast<u8*>(dest);
  const u64 length = mSource->GetByteLength();
  u32 remaining = bytes;
  bool ended = false;
  while (remaining > 0) {
    if (ended) return false;
    u32 n = remaining;
    if (length <= 0xFFFFFFFFu && static_cast<u64>(mPosition) + n > length) {
      n = length > mPosition ? static_cast<u32>(length - mPosition) : 0;
      ended = true;
    }
    const u32 readFrom = mPosition;
    const u32 got = n > 0 ? mSource->Read(out + *written, mPosition, n) : 0;
    if (got < n) {
      n = got;
      ended = true;
    }
    mPosition += n;
    *written += n;
    remaining -= n;
    if (ended && loop) {
      // A whole pass from the start that yields nothing would wrap forever.
      if (n == 0 && readFrom == 0) return false;
      ended = false;
      mPosition = 0;
    }
  }
  return !ended;
}

void TStreamSpooler::Seek(f32 seconds) {
  if (!mSource) return;
  // Two bytes per sample: 0.5 s of 22050 Hz stereo is frame 11025, byte 44100. Times past the end
  // stop at the last whole frame.
  const u32 frameBytes = 2 * mSource->GetChannels();
  const f64 frames = std::floor(static_cast<f64>(seconds) * mSource->GetSampleRate());
  const u64 length = mSource->GetByteLength();
  const u64 lastFrame = frameBytes ? length / frameBytes : 0;
  // Whole frames only, so that the channels keep their order.
  u64 frame = 0;
  if (frames > 0) frame = frames >= static_cast<f64>(lastFrame) ? lastFrame : static_cast<u64>(frames);
  const u64 position = frame * frameBytes;
  mPosition = position > 0xFFFFFFFFu ? 0xFFFFFFFFu / frameBytes * frameBytes : static_cast<u32>(position);
}

f32 TStreamSpooler::GetDuration() {
  return mSource ? static_cast<f32>(mSource->GetDuration()) : 0.0f;
}
