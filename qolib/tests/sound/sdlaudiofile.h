// Points SDL's audio at its "disk" driver writing to a file in the test output folder,
// with no pacing delay, so a test can read back what the SDL backend played.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "platform/dsound/dsound.h"
#include "testfolder.h"

class SdlDiskAudio {
 public:
  explicit SdlDiskAudio(const std::string& name)
      : mFolder(name), mPath(mFolder.Path(name)) {
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", mPath.c_str(), 1);
    setenv("SDL_DISKAUDIODELAY", "0", 1);
  }
  ~SdlDiskAudio() {
    unsetenv("SDL_AUDIODRIVER");
    unsetenv("SDL_DISKAUDIOFILE");
    unsetenv("SDL_DISKAUDIODELAY");
  }

  // The 16-bit samples written so far.
  std::vector<int16_t> Samples() const {
    std::ifstream in(mPath, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<int16_t> samples(bytes.size() / 2);
    for (size_t i = 0; i < samples.size(); ++i) {
      samples[i] = static_cast<int16_t>(static_cast<uint8_t>(bytes[2 * i]) |
                                        (static_cast<uint8_t>(bytes[2 * i + 1]) << 8));
    }
    return samples;
  }

  // Waits until the buffer has stopped playing (the whole sound went to the device);
  // false when it never does.
  static bool WaitUntilStopped(IDirectSoundBuffer* buffer) {
    DWORD status = DSBSTATUS_PLAYING;
    for (long spins = 0; spins < 50000000 && (status & DSBSTATUS_PLAYING); ++spins) {
      std::this_thread::yield();
      if (buffer->GetStatus(&status) != DS_OK) return false;
    }
    return (status & DSBSTATUS_PLAYING) == 0;
  }

  // Index of the first sample that is not zero, or -1.
  static long FirstSound(const std::vector<int16_t>& s) {
    for (size_t i = 0; i < s.size(); ++i) {
      if (s[i] != 0) return static_cast<long>(i);
    }
    return -1;
  }

 private:
  TTestFolder mFolder;
  std::string mPath;
};
