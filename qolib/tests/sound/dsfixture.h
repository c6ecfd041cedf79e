// Shared set-up for the DirectSound stand-in tests: a null-backend device with the
// priority level set, and helpers to make and fill buffers.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/dsound/dsound.h"
#include "platform/dsound/dsound_test_config.h"

// Block align is the size of one frame in bytes and the byte rate follows from it: 44100 Hz stereo
// 16-bit gives 2 * 16 / 8 = 4 and 176400. Both stay consistent for odd channel counts and bit
// depths, so a test can break one field by hand and leave the rest correct.
inline WAVEFORMATEX DsFormat(DWORD rate, WORD channels, WORD bits = 16) {
  WAVEFORMATEX f{};
  f.wFormatTag = WAVE_FORMAT_PCM;
  f.nChannels = channels;
  f.nSamplesPerSec = rate;
  f.wBitsPerSample = bits;
  f.nBlockAlign = static_cast<WORD>(channels * bits / 8);
  f.nAvgBytesPerSec = f.nBlockAlign * rate;
  return f;
}

inline DWORD BufferStatus(IDirectSoundBuffer* b) {
  DWORD s = 0;
  EXPECT_EQ(b->GetStatus(&s), DS_OK);
  return s;
}

inline bool BufferPlaying(IDirectSoundBuffer* b) { return (BufferStatus(b) & DSBSTATUS_PLAYING) != 0; }

// Starts from 1, a level SetVolume refuses, so a GetVolume that stores nothing cannot pass for a
// real volume.
inline LONG BufferVolume(IDirectSoundBuffer* b) {
  LONG v = 1;
  EXPECT_EQ(b->GetVolume(&v), DS_OK);
  return v;
}

class DsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    QoDsReset();
    QoDsSetBackend("null");
    ASSERT_EQ(DirectSoundCreate(nullptr, &mDs, nullptr), DS_OK);
    ASSERT_EQ(mDs->SetCooperativeLevel(this, DSSCL_PRIORITY), DS_OK);
  }
  void TearDown() override {
    // A test that releases the device itself must set mDs to null, or it would be released twice
    // here. The count check then still catches a device kept alive by a leaked reference.
    if (mDs) mDs->Release();
    EXPECT_EQ(QoDsGetDeviceCount(), 0);
    QoDsReset();
  }

  IDirectSoundBuffer* MakeBuffer(DWORD bytes, const WAVEFORMATEX& format,
                                 DWORD flags = DSBCAPS_CTRLVOLUME | DSBCAPS_CTRLPOSITIONNOTIFY |
                                               DSBCAPS_GETCURRENTPOSITION2) {
    // The description takes a pointer to a mutable format, so a local copy is passed.
    WAVEFORMATEX f = format;
    DSBUFFERDESC desc{};
    desc.dwSize = sizeof(desc);
    desc.dwFlags = flags;
    desc.dwBufferBytes = bytes;
    desc.lpwfxFormat = &f;
    IDirectSoundBuffer* b = nullptr;
    EXPECT_EQ(mDs->CreateSoundBuffer(&desc, &b, nullptr), DS_OK);
    return b;
  }

  // Writes 16-bit samples from offset 0 through Lock / Unlock.
  static void Write(IDirectSoundBuffer* b, const std::vector<int16_t>& samples,
                    DWORD offset = 0) {
    void* p1 = nullptr;
    void* p2 = nullptr;
    DWORD n1 = 0, n2 = 0;
    const DWORD bytes = static_cast<DWORD>(samples.size() * 2);
    ASSERT_EQ(b->Lock(offset, bytes, &p1, &n1, &p2, &n2, 0), DS_OK);
    const auto* src = reinterpret_cast<const uint8_t*>(samples.data());
    std::copy(src, src + n1, static_cast<uint8_t*>(p1));
    // A second region exists when the range wraps; it continues the source where the first region
    // stopped.
    if (n2) std::copy(src + n1, src + n1 + n2, static_cast<uint8_t*>(p2));
    ASSERT_EQ(b->Unlock(p1, n1, p2, n2), DS_OK);
  }

  static std::pair<DWORD, DWORD> Cursors(IDirectSoundBuffer* b) {
    DWORD play = 0, write = 0;
    EXPECT_EQ(b->GetCurrentPosition(&play, &write), DS_OK);
    return {play, write};
  }

  IDirectSound* mDs = nullptr;
};
