// The SDL backend on SDL's "disk" driver: what a buffer plays reaches the device intact.
#include <cstring>
#include <thread>

#include "dsfixture.h"
#include "sdlaudiofile.h"

namespace {

// Frame i holds i + 1 on the left and -3i - 1 on the right. The first frame is 1, -1 and not zero,
// so the start can be found behind any leading silence, and the differing slopes reveal swapped
// channels or dropped frames. The largest magnitude, 5998, stays well within 16 bits.
TEST(DsSdl, PlayedBufferIsWrittenToTheDiskDriver) {
  SdlDiskAudio disk("dsound_sdl_test.raw");
  QoDsReset();
  QoDsSetBackend("sdl");
  IDirectSound* ds = nullptr;
  ASSERT_EQ(DirectSoundCreate(nullptr, &ds, nullptr), DS_OK);
  int window = 0;
  ASSERT_EQ(ds->SetCooperativeLevel(&window, DSSCL_PRIORITY), DS_OK);

  WAVEFORMATEX f = DsFormat(44100, 2);
  DSBUFFERDESC desc{};
  desc.dwSize = sizeof(desc);
  desc.dwFlags = DSBCAPS_CTRLVOLUME;
  desc.dwBufferBytes = 2000 * 4;
  desc.lpwfxFormat = &f;
  IDirectSoundBuffer* b = nullptr;
  ASSERT_EQ(ds->CreateSoundBuffer(&desc, &b, nullptr), DS_OK);
  std::vector<int16_t> samples;
  for (int i = 0; i < 2000; ++i) {
    samples.push_back(static_cast<int16_t>(i + 1));
    samples.push_back(static_cast<int16_t>(-3 * i - 1));
  }
  void* p1 = nullptr;
  DWORD n1 = 0;
  // A lock of the full size from offset 0 cannot wrap, so null is passed for the second region.
  ASSERT_EQ(b->Lock(0, desc.dwBufferBytes, &p1, &n1, nullptr, nullptr, 0), DS_OK);
  std::memcpy(p1, samples.data(), n1);
  ASSERT_EQ(b->Unlock(p1, n1, nullptr, 0), DS_OK);
  ASSERT_EQ(b->Play(0, 0, 0), DS_OK);

  // The driver runs unpaced: the buffer ends as fast as the audio thread mixes it.
  DWORD status = DSBSTATUS_PLAYING;
  // The spin limit turns a device that never plays into a test failure instead of a hang.
  for (int spins = 0; spins < 10000000 && (status & DSBSTATUS_PLAYING); ++spins) {
    std::this_thread::yield();
    ASSERT_EQ(b->GetStatus(&status), DS_OK);
  }
  ASSERT_EQ(status & DSBSTATUS_PLAYING, 0u) << "the buffer never finished";
  // This destroys the buffer as well, so b must not be used from here on.
  ds->Release();  // closes the device: the file is complete

  std::vector<int16_t> written = disk.Samples();
  long first = SdlDiskAudio::FirstSound(written);
  ASSERT_GE(first, 0) << "nothing audible was written";
  // Checked before the copy below, whose end iterator would otherwise run past the written data.
  ASSERT_LE(first + samples.size(), written.size());
  std::vector<int16_t> played(written.begin() + first, written.begin() + first + samples.size());
  EXPECT_EQ(played, samples);
  QoDsReset();
}

// SDL reads the variable when audio is opened, so it is set before the device is created. It is
// removed at the end so that later tests do not inherit the driver.
TEST(DsSdl, DummyDriverOpensAndCloses) {
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  QoDsReset();
  QoDsSetBackend("sdl");
  IDirectSound* ds = nullptr;
  ASSERT_EQ(DirectSoundCreate(nullptr, &ds, nullptr), DS_OK);
  EXPECT_EQ(QoDsGetDeviceCount(), 1);
  ds->Release();
  EXPECT_EQ(QoDsGetDeviceCount(), 0);
  unsetenv("SDL_AUDIODRIVER");
  QoDsReset();
}

// SDL cannot open a driver it does not know; that must surface as DSERR_NODRIVER with a null
// pointer and no device counted.
TEST(DsSdl, MissingDriverIsNoDriver) {
  setenv("SDL_AUDIODRIVER", "nonesuch", 1);
  QoDsReset();
  QoDsSetBackend("sdl");
  IDirectSound* ds = nullptr;
  EXPECT_EQ(DirectSoundCreate(nullptr, &ds, nullptr), DSERR_NODRIVER);
  EXPECT_EQ(ds, nullptr);
  EXPECT_EQ(QoDsGetDeviceCount(), 0);
  unsetenv("SDL_AUDIODRIVER");
  QoDsReset();
}

}  // namespace
