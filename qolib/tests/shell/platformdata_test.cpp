// TPlatformData: folders, the instance name, the timer period, the version record and
// the cursor thread.
#include <filesystem>

#include "core/files/asset.h"
#include "core/files/filemap.h"
#include "platform/win32/timeapi_test_config.h"
#include "platform/win32/winver.h"
#include "shellfixture.h"
#include "win/shell/cursorthread.h"
#include "win/shell/instancename.h"
#include "win/shell/settings.h"
#include "win/shell/versioninfo.h"

namespace fs = std::filesystem;

namespace {

using TPlatformDataTest = TShellTest;

// Building the data changes the working folder to the game's folder, so the start folder is read
// beforehand. The executable and assets folders end in a separator; the startup folder is kept as
// the system reports it, without one.
TEST_F(TPlatformDataTest, FoldersComeFromTheExecutablePath) {
  const std::string startFolder = fs::current_path().string();
  std::unique_ptr<TPlatformData> data(NewData("game -x"));
  EXPECT_STREQ(data->mExePath.CStr(), mExePath.c_str());
  EXPECT_STREQ(data->mExeFolder.CStr(), mGameFolder.c_str());
  EXPECT_STREQ(data->mAssetsFolder.CStr(), (mGameFolder + "assets/").c_str());
  EXPECT_STREQ(gAssetsFolder.CStr(), (mGameFolder + "assets/").c_str());
  for (const TStr* folder : {&data->mUserDataFolder, &data->mCommonDataFolder, &data->mDesktopFolder})
    EXPECT_STREQ(folder->CStr(), mGameFolder.c_str());
  EXPECT_STREQ(data->mStartupFolder.CStr(), startFolder.c_str());
  EXPECT_FALSE(data->mSystemFolder.IsEmpty());
  EXPECT_EQ(fs::current_path().string() + "/", mGameFolder);
  EXPECT_STREQ(gCommandLine.CStr(), "game -x");
  EXPECT_STREQ(gWindowClassName.CStr(), (MakeInstanceName(mExePath.c_str()) + "_WNDCLASS").CStr());
}

// One trailing separator is cut, so "/u/" becomes "/u" and "/c" stays as it is. The root "/" is
// the exception: cutting it would leave an empty name.
TEST_F(TPlatformDataTest, DataFoldersReachTheFileNameSpaceWithoutTrailingSeparator) {
  std::unique_ptr<TPlatformData> data(NewData());
  data->SetDataFolders("/u/", "/c", "/d/");
  EXPECT_STREQ(gUserDataDir.CStr(), "/u");
  EXPECT_STREQ(gCommonDataDir.CStr(), "/c");
  EXPECT_STREQ(gDesktopDir.CStr(), "/d");
  data->SetDataFolders("/", "", "");
  EXPECT_STREQ(gUserDataDir.CStr(), "/");
}

// Folders of 26 characters, separator included, are added until the path reaches at least 600, far
// beyond the 260 of the Windows MAX_PATH. A fixed buffer of that size would cut the path and with
// it the derived assets folder.
TEST_F(TPlatformDataTest, ALongExecutablePathIsKeptWhole) {
  std::string folder = mGameFolder;
  while (folder.size() < 600) folder += "a-rather-long-folder-name/";
  UseExecutable(folder + "Game.bin");
  WriteFile(folder + "Game.bin", "");
  std::unique_ptr<TPlatformData> data(NewData());
  EXPECT_STREQ(data->mExePath.CStr(), (folder + "Game.bin").c_str());
  EXPECT_STREQ(data->mAssetsFolder.CStr(), (folder + "assets/").c_str());
}

// Letters are lowered and both kinds of slash dropped, while blanks stay. The collision works out
// as "gamesabc.exe" for both paths.
TEST_F(TPlatformDataTest, InstanceNamesIgnoreCaseAndSeparators) {
  struct TCase {
    const char* mA;
    const char* mB;
    bool mSame;
  } cases[] = {
      {"/Games/Game.exe", "/games/GAME.EXE", true},
      {"/Games/AB/C.EXE", "/Games/A/BC.EXE", true},  // separators removed: a known collision
      {"C:\\Games\\Game.exe", "c:/games/game.exe", true},
      {"/Games/Game.exe", "/Games/Game2.exe", false},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(MakeInstanceName(c.mA) == MakeInstanceName(c.mB), c.mSame) << c.mA << " vs " << c.mB;
  EXPECT_STREQ(MakeInstanceName("/Games/My Game.exe").CStr(), "gamesmy game.exe");
  // The "Global\" prefix makes a Windows mutex visible across user sessions. Windows allows no
  // further backslash in such a name, so the path's own separators could not remain in it.
  EXPECT_STREQ(MakeInstanceMutexName("x").CStr(), "Global\\x_MUTEX");
  EXPECT_STREQ(MakeWindowClassName("x").CStr(), "x_WNDCLASS");
}

// Windows wants every timeBeginPeriod matched by a timeEndPeriod; the depth counts those still
// open, and the data must close the one it opened.
TEST_F(TPlatformDataTest, TheOneMillisecondTimerPeriodLastsAsLongAsTheData) {
  EXPECT_EQ(QoTimeGetPeriodDepth(), 0);
  TPlatformData* data = NewData();
  EXPECT_EQ(QoTimeGetPeriodDepth(), 1);
  delete data;
  EXPECT_EQ(QoTimeGetPeriodDepth(), 0);
}

TEST_F(TPlatformDataTest, WithoutVersionRecordTheGameNameIsTheDefault) {
  std::unique_ptr<TPlatformData> data(NewData());
  EXPECT_STREQ(data->GetGameName().CStr(), "Marrowgate Application");
  EXPECT_STREQ(data->GetVersion().CStr(), "");
  EXPECT_STREQ(data->mInternalName.CStr(), "");
}

// The setting has to exist before the data is built, which is when the name is chosen.
TEST_F(TPlatformDataTest, AGameNameSettingMadeBeforehandOverridesTheDefault) {
  SetSetting("gamename", "Chosen");
  std::unique_ptr<TPlatformData> data(NewData());
  EXPECT_STREQ(data->GetGameName().CStr(), "Chosen");
}

// The helper program carries a version record, so pointing the executable path at it brings in all
// three values. A setting made beforehand replaces the name alone; the version still comes from
// the record.
TEST_F(TPlatformDataTest, TheVersionRecordNamesTheGame) {
  UseExecutable(QO_SHELL_HELPER);
  {
    std::unique_ptr<TPlatformData> data(NewData());
    EXPECT_STREQ(data->GetGameName().CStr(), "Helper Game");
    EXPECT_STREQ(data->GetVersion().CStr(), "1.2.3.4");
    EXPECT_STREQ(data->mInternalName.CStr(), "qohelper");
  }
  SetSetting("gamename", "Chosen");
  std::unique_ptr<TPlatformData> data(NewData());
  EXPECT_STREQ(data->GetGameName().CStr(), "Chosen");
  EXPECT_STREQ(data->GetVersion().CStr(), "1.2.3.4");
}

TEST_F(TPlatformDataTest, TheCursorThreadIsJoinedWhenTeardownReturns) {
  // The display is absent: the thread waits its long 250 ms between passes.
  mDisplay.mHasHandler = false;
  TPlatformData* data = NewData();
  // Waiting for a pass proves that the thread is really running before the delete is tried.
  ASSERT_TRUE(mDisplay.WaitForPasses(1));
  EXPECT_TRUE(data->IsCursorThreadRunning());
  EXPECT_EQ(TCursorThread::GetLiveCount(), 1);
  delete data;
  // Read straight after the delete: a thread that had merely been told to stop could still be
  // counted here, in the middle of its wait.
  EXPECT_EQ(TCursorThread::GetLiveCount(), 0);

  NewPlatform();
  ASSERT_TRUE(mDisplay.WaitForPasses(2));
  DeletePlatform();
  EXPECT_EQ(TCursorThread::GetLiveCount(), 0);
}

// The first row meets every condition, and each of the others breaks exactly one: no handler, no
// manager, a movie showing, a display that is not ready. A failing row therefore points to the
// check concerned.
TEST_F(TPlatformDataTest, TheCursorThreadDrawsOnlyOverAReadyDisplayWithoutMovie) {
  struct TCase {
    bool mHandler;
    bool mManager;
    bool mMovie;
    bool mReady;
    bool mDraws;
  } cases[] = {
      {true, true, false, true, true},    {false, true, false, true, false}, {true, false, false, true, false},
      {true, true, true, true, false},    {true, true, false, false, false},
  };
  for (const TCase& c : cases) {
    // All conditions and counters are set before the data is built, because the thread starts with
    // it.
    mDisplay.mHasHandler = c.mHandler;
    mDisplay.mReady = c.mReady;
    mDisplay.mDrawnX = 5;
    mDisplay.mPasses = 0;
    mDisplay.mDraws = 0;
    mWindows.mCreateManagers = c.mManager;
    mWindows.mNextMovieShown = c.mMovie;
    TPlatformData* data = NewData();
    // Without a finished pass, zero draws could simply mean that the thread had not run yet.
    ASSERT_TRUE(mDisplay.WaitForPasses(1));
    // The delete joins the thread, so the draw count is final when it is read below.
    delete data;
    EXPECT_EQ(mDisplay.mDraws.load() > 0, c.mDraws)
        << "handler " << c.mHandler << " manager " << c.mManager << " movie " << c.mMovie << " ready " << c.mReady;
  }
}

// With no platform around it, the data's own destructor has to release the window manager and the
// asset manager, again with the cursor thread stopped first.
TEST_F(TPlatformDataTest, PlatformDataDeletedWithoutAFacadeFreesItsServices) {
  TPlatformData* data = NewData();
  EXPECT_NE(data->mStringTable, nullptr);
  EXPECT_EQ(GetAssetManager(), data->mAssetManager);
  TakeCalls();
  delete data;
  EXPECT_EQ(TakeCalls(), std::vector<std::string>({"wm.delete cursorthreads=0 pointer=-"}));
  EXPECT_EQ(GetAssetManager(), nullptr);
}

TEST_F(TPlatformDataTest, ReadingTheVersionRecord) {
  TVersionInfo info;
  ASSERT_TRUE(ReadVersionInfo(QO_SHELL_HELPER, &info));
  EXPECT_STREQ(info.mVersion.CStr(), "1.2.3.4");
  EXPECT_STREQ(info.mProductName.CStr(), "Helper Game");  // leading blanks skipped
  EXPECT_STREQ(info.mInternalName.CStr(), "qohelper");

  // The link leads to the running test program, which has no record. The same structure is reused
  // on purpose: a failed read must clear the version left by the successful one.
  EXPECT_FALSE(ReadVersionInfo(fs::read_symlink("/proc/self/exe").c_str(), &info));
  EXPECT_TRUE(info.mVersion.IsEmpty());
}

// Damaged files never yield a record, and nothing outside the file is read.
TEST_F(TPlatformDataTest, DamagedExecutablesHaveNoVersionRecord) {
  const std::string helper = ReadFile(QO_SHELL_HELPER);
  // The cuts and patches below work at offsets within the first 64 bytes, the size of a 64-bit ELF
  // header.
  ASSERT_GT(helper.size(), 64u);
  // Overwrites bytes in a copy without changing its length, so a single field is wrong and the
  // rest stays valid. Values are little-endian: "\xfe\xff" stands for 0xFFFE.
  auto patched = [&](size_t offset, const std::string& bytes) {
    std::string copy = helper;
    copy.replace(offset, bytes.size(), bytes);
    return copy;
  };
  const std::string cases[] = {
      "",
      "not an executable",
      helper.substr(0, 64),                          // headers only
      helper.substr(0, helper.size() / 2),           // cut short
      patched(0x28, std::string("\xff\xff\xff\xff\xff\xff\x00\x00", 8)),  // section table far past the end
      patched(0x3C, std::string("\xff\xff", 2)),     // absurd section count
      patched(0x3E, std::string("\xfe\xff", 2)),     // name table index out of range
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    const std::string path = mGameFolder + "damaged" + std::to_string(i);
    WriteFile(path, cases[i]);
    DWORD handle = 0;
    EXPECT_EQ(GetFileVersionInfoSizeA(path.c_str(), &handle), 0u) << "case " << i;
  }
  // Zero is how this function reports failure. A null path and a missing file both give it, and
  // the handle pointer may be null.
  EXPECT_EQ(GetFileVersionInfoSizeA(nullptr, nullptr), 0u);
  EXPECT_EQ(GetFileVersionInfoSizeA((mGameFolder + "missing").c_str(), nullptr), 0u);
}

}  // namespace
