// The sound engine on a virtual clock: engine time, the DirectSound null device and the
// worker are all stepped by the test, so nothing sleeps and every run is the same.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/base/tstr.h"
#include "core/files/asset.h"
#include "win/sound/sounddatasource.h"
#include "win/sound/soundmanager.h"

// A source of exact, recognisable samples: frame f of channel c holds
// (mBase + f * channels + c) wrapped into 1..30000, never 0.
class TTestSource : public TSoundDataSource {
 public:
  TTestSource(u32 frames, u32 rate, u32 channels, i32 base)
      : mFrames(frames), mRate(rate), mChannels(channels), mBase(base) {}
  static int16_t SampleAt(i32 base, u64 index) {
    return static_cast<int16_t>(1 + (static_cast<u64>(base) + index) % 30000);
  }
  u32 Read(void* dest, u32 byteOffset, u32 bytes) override;
  u64 GetByteLength() override { return static_cast<u64>(mFrames) * mChannels * 2; }
  u32 GetSampleRate() override { return mRate; }
  u32 GetChannels() override { return mChannels; }
  f64 GetDuration() override { return static_cast<f64>(mFrames) / mRate; }

  // The samples of the whole source.
  std::vector<int16_t> Samples() const;
  i32 Base() const { return mBase; }

 private:
  u32 mFrames, mRate, mChannels;
  i32 mBase;
};

// Builds TTestSources for names "<anything>.tst" declared with DeclareTestSound.
class TTestSourceBuilder : public TSoundDataSourceBuilder {
 public:
  std::shared_ptr<TSoundDataSource> Build(TStr file, bool stream) override;
};

class SoundTest : public ::testing::Test {
 public:
  void SetUp() override;
  void TearDown() override;

  // Engine time, the device and the worker go on by `ms` in 50 ms steps; the main
  // thread's Update runs after each unless `update` is false.
  void Step(u32 ms, bool update = true);
  // Steps until `done` holds (at most `limitMs`); returns the time it took.
  template <typename F>
  u32 StepUntil(F done, u32 limitMs) {
    u32 spent = 0;
    while (!done() && spent < limitMs) {
      Step(50);
      spent += 50;
    }
    return spent;
  }
  static u32 Now();

  // A test sound "<name>.tst" of `seconds` at 44100 Hz stereo.
  static void DeclareTestSound(const std::string& name, double seconds, i32 base,
                               u32 rate = 44100, u32 channels = 2);
  // Registers an in-memory file (kept alive by the fixture).
  void AddMemoryFile(const std::string& name, std::vector<uint8_t> data);

  // Lines of the engine log written so far.
  std::vector<std::string> LogLines() const;
  int CountLog(const std::string& needle) const;

  bool StartManager();  // makes mManager and runs Init

  std::unique_ptr<TSoundManager> mManager;
  TAssetManager mAssets;
  TTestSourceBuilder mTestBuilder;
  std::map<std::string, std::vector<uint8_t>> mFiles;
  std::string mLogDir;
  int mWindow = 0;
};
