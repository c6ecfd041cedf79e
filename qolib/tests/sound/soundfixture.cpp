/*
 * Runs the sound engine on a clock that moves when a test steps it. SetUp installs the fake time,
 * the null backend, a manually stepped worker and the source builders before a manager exists;
 * TearDown destroys the manager first and then takes the fakes out. A declared sound goes into a
 * file-wide table, where the builder for "tst" finds it by file name and makes a source of
 * computed samples. Step then moves time, device, worker and main thread on in that order.
 */
#include "soundfixture.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "core/base/clock.h"
#include "core/base/log.h"
#include "core/base/settingsstore.h"
#include "core/files/memoryfile.h"
#include "platform/dsound/dsound_test_config.h"
#include "win/sound/oggdatasource.h"
#include "win/sound/soundplatform.h"
#include "win/sound/soundworker.h"
#include "testfolder.h"

namespace {

u32 gNow = 0;
u32 FakeTime() { return gNow; }

struct TDeclared {
  double mSeconds;
  i32 mBase;
  u32 mRate;
  u32 mChannels;
};
std::map<std::string, TDeclared> gDeclared;

}  // namespace

u32 TTestSource::Read(void* dest, u32 byteOffset, u32 bytes) {
  const u64 length = GetByteLength();
  if (byteOffset >= length) return 0;
  // A read across the end is cut short: with 10 bytes left, a request for 16 gives 10. The sum is
  // done in 64 bits because the length may exceed a u32.
  const u32 n = static_cast<u32>(std::min<u64>(bytes, length - byteOffset));
  auto* out = static_cast<uint8_t*>(dest);
  for (u32 i = 0; i < n; ++i) {
    // Reads may start at an odd byte. Offset 3 lies in sample 1 and yields its high byte, as
    // samples are stored low byte first.
    const u64 byte = static_cast<u64>(byteOffset) + i;
    const uint16_t sample = static_cast<uint16_t>(SampleAt(mBase, byte / 2));
    out[i] = static_cast<uint8_t>(byte % 2 == 0 ? sample & 0xFF : sample >> 8);
  }
  return n;
}

std::vector<int16_t> TTestSource::Samples() const {
  std::vector<int16_t> s(static_cast<size_t>(mFrames) * mChannels);
  for (size_t i = 0; i < s.size(); ++i) s[i] = SampleAt(mBase, i);
  return s;
}

std::shared_ptr<TSoundDataSource> TTestSourceBuilder::Build(TStr file, bool) {
  auto it = gDeclared.find(file.CStr());
  if (it == gDeclared.end()) return nullptr;
  const TDeclared& d = it->second;
  return std::make_shared<TTestSource>(static_cast<u32>(d.mSeconds * d.mRate), d.mRate,
                                       d.mChannels, d.mBase);
}

void SoundTest::DeclareTestSound(const std::string& name, double seconds, i32 base, u32 rate,
                                 u32 channels) {
  gDeclared[name + ".tst"] = TDeclared{seconds, base, rate, channels};
}

void SoundTest::SetUp() {
  gNow = 1000;
  SetTimeSource(&FakeTime);
  TSoundWorker::SetManualMode(true);
  QoDsReset();
  QoDsSetBackend("null");
  SetSoundWindow(&mWindow);
  SetAssetManager(&mAssets);
  RegisterOggDataSource();
  TSoundDataSourceBuilder::Register("tst", &mTestBuilder);

  mLogDir = MakeTestFolder("log").string();
  SetLogFile(mLogDir.c_str());
}

void SoundTest::TearDown() {
  mManager.reset();
  EXPECT_EQ(GetSoundManager(), nullptr);
  EXPECT_EQ(QoDsGetDeviceCount(), 0) << "the manager released its device";
  // The registrations go while mFiles still holds the bytes they were made with.
  for (const auto& [name, data] : mFiles) RegisterMemoryFile(name.c_str(), nullptr, 0);
  TSoundDataSourceBuilder::Register("tst", nullptr);
  SetAssetManager(nullptr);
  SetSoundWindow(nullptr);
  gSettings.clear();
  SetSoundOutOfVideoMemoryHandler(nullptr);
  // The log is detached before its folder is deleted.
  SetLogFile(nullptr);
  std::filesystem::remove_all(mLogDir);
  QoDsReset();
  TSoundWorker::SetManualMode(false);
  SetTimeSource(nullptr);
  gDeclared.clear();
}

u32 SoundTest::Now() { return gNow; }

void SoundTest::Step(u32 ms, bool update) {
  for (u32 done = 0; done < ms; done += 50) {
    // The last step takes the remainder, so 120 ms runs as 50, 50 and 20.
    const u32 step = std::min<u32>(50, ms - done);
    gNow += step;
    QoDsAdvance(step);
    if (mManager) {
      mManager->StepWorker();
      if (update) mManager->Update();
    }
  }
}

void SoundTest::AddMemoryFile(const std::string& name, std::vector<uint8_t> data) {
  // Map entries keep their address when others are added, so data registered earlier stays valid.
  // Adding the same name again replaces the bytes and registers the new ones.
  std::vector<uint8_t>& kept = mFiles[name];
  kept = std::move(data);
  RegisterMemoryFile(name.c_str(), kept.data(), static_cast<u32>(kept.size()));
}

std::vector<std::string> SoundTest::LogLines() const {
  std::vector<std::string> lines;
  std::ifstream in(mLogDir + "/logfile.txt");
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

int SoundTest::CountLog(const std::string& needle) const {
  int n = 0;
  // Counts matching lines, not occurrences: a line holding the text twice adds one.
  for (const std::string& line : LogLines()) n += line.find(needle) != std::string::npos;
  return n;
}

bool SoundTest::StartManager() {
  mManager = std::make_unique<TSoundManager>();
  // mManager stays set when Init fails, which the tests without a device rely on.
  return mManager->Init();
}
