// TPlatform: the construction and teardown orders, default settings, the settings file,
// the command line, the display mode, sound, tasks and engine time.
#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "core/base/clock.h"
#include "core/base/log.h"
#include "core/base/log_test_config.h"
#include "core/base/tmersennetwister.h"
#include "core/files/asset.h"
#include "core/files/filemap.h"
#include "core/files/stringtable.h"
#include "core/text/fontcache.h"
#include "platform/win32/timeapi_test_config.h"
#include "platform/win32/winuser_test_config.h"
#include "shellfixture.h"
#include "win/shell/cursorthread.h"
#include "win/shell/settings.h"
#include "win/shell/systemcursor.h"

namespace {

using TPlatformTest = TShellTest;
using Calls = std::vector<std::string>;

// Builds a spreadsheet workbook with a single row, the label in the first cell and its text in the
// second. Both arguments go in unescaped, so they must not contain markup characters such as "<"
// or "&".
std::string Sheet(const std::string& label, const std::string& text) {
  return "<?xml version=\"1.0\"?>\n<Workbook><Worksheet><Table>\n<Row><Cell><Data ss:Type=\"String\">" + label +
         "</Data></Cell><Cell><Data ss:Type=\"String\">" + text + "</Data></Cell></Row>\n</Table></Worksheet></Workbook>\n";
}

// The data is built separately from the platform so that its one call, the window manager's
// creation, can be told from the platform's own calls. Both files must exist first, because
// construction reads them.
TEST_F(TPlatformTest, ConstructionRunsItsStepsInOrder) {
  WriteSettingsFile("<settings><fromfile>yes</fromfile></settings>");
  WriteFile(mGameFolder + "assets/strings.xml", Sheet("MAIN", "main"));
  TPlatformData* data = NewData();
  EXPECT_EQ(TakeCalls(), Calls({"wm.create"}));

  mPlatform = new TPlatform(data);
  // The state noted with each call pins the order between calls. The computer id is absent at the
  // script step and set at the swap flag, where the file's setting is visible too, so the settings
  // file is applied between them. The instance pointer is still null when the codecs register and
  // set when the game state is fetched.
  EXPECT_EQ(TakeCalls(), Calls({
                             "codecs.register platform=null",
                             "wm.script memorymax=100000000 utf8modeinit=set computerid=absent",
                             "wm.swapflag true computerid=set filesetting=yes cursorfile=set userdir=set buildtag=absent",
                             "ogg.register gamename=Marrowgate Application version=",
                             "gamestate.get platform=set",
                         }));
  EXPECT_EQ(TPlatform::GetInstance(), mPlatform);
  EXPECT_EQ(GetAssetManager(), mPlatform->GetAssetManager());
}

// One task goes into each list because the lists die at different times: the shared one before
// sound and renderer, the platform's own one last. By then settings, file map and asset manager
// are gone, so the destructor of an own task cannot rely on them.
TEST_F(TPlatformTest, TeardownRunsItsStepsInOrderAfterStoppingTheCursorThread) {
  NewPlatform();
  ASSERT_TRUE(mPlatform->StartSound());
  mPlatform->AddTask(new TRecordingTask("task"));
  mPlatform->AddOwnTask(new TRecordingTask("owntask"));
  // Drops the calls of construction and sound start, so the list below holds teardown alone.
  TakeCalls();

  DeletePlatform();
  EXPECT_EQ(TakeCalls(), Calls({
                             "wm.delete cursorthreads=0 pointer=cleared",
                             "task.deleted",
                             "sound.delete",
                             "renderer.destroy",
                             "gamestate.delete platform=null existed=yes",
                             "codecs.clear settings=0 files=0 period=0 assets=null",
                             "owntask.deleted",
                         }));
  EXPECT_EQ(TPlatform::GetInstance(), nullptr);
  EXPECT_TRUE(gSettings.empty());
}

// The second round exposes process-wide state left by the first. A timer period that was not
// released, for example, would show a depth of 2 instead of 1.
TEST_F(TPlatformTest, ASecondPlatformCanBeBuiltAfterTeardownInTheSameProcess) {
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    NewPlatform();
    // A value set at run time, not by construction, must be swept away by teardown as well.
    SetSetting("roundvalue", "x");
    EXPECT_EQ(ValueOf("memorymax"), "100000000");
    EXPECT_TRUE(FileExists("__systemcursor__.png"));
    EXPECT_EQ(QoTimeGetPeriodDepth(), 1);
    EXPECT_NE(mPlatform->GetWindowManager(), nullptr);
    DeletePlatform();

    EXPECT_EQ(TPlatform::GetInstance(), nullptr);
    EXPECT_TRUE(gSettings.empty());
    EXPECT_TRUE(gFileMap.empty());
    EXPECT_EQ(GetAssetManager(), nullptr);
    EXPECT_EQ(QoTimeGetPeriodDepth(), 0);
    EXPECT_EQ(TCursorThread::GetLiveCount(), 0);
  }
}

// The log file is set before construction because the line with game name and version is written
// while the platform is built. With an empty version that line ends in "version .", the blank and
// the full stop both remaining.
TEST_F(TPlatformTest, ConstructionWritesTheDefaultSettings) {
  std::string logFolder = mGameFolder + "log";
  SetLogFile(logFolder.c_str());
  NewPlatform();
  EXPECT_EQ(ValueOf("memorymax"), "100000000");
  EXPECT_EQ(ValueOf("texturememorymax"), "100000000");
  EXPECT_EQ(ValueOf("utf8modeinit"), "");
  EXPECT_EQ(ValueOf("computerid").size(), 16u);
  EXPECT_EQ(ValueOf("gamename"), "Marrowgate Application");
  EXPECT_EQ(ValueOf("version"), "");
  // Set but empty, which differs from absent: ValueOf gives "-" for a name that has no value.
  EXPECT_EQ(ValueOf("buildtag"), "");
  EXPECT_EQ(Presence("stringtest"), "absent");
  EXPECT_EQ(Presence("cheatmode"), "absent");
  EXPECT_NE(ReadFile(logFolder + "/logfile.txt").find(": Marrowgate Application, version .\n"), std::string::npos);
}

// The option is found anywhere in the command line but needs its exact spelling with two dashes.
// Each row gets a new platform, and teardown empties the settings, so the "1" of one row cannot
// carry over into a row that expects none.
TEST_F(TPlatformTest, StringTestModeComesFromTheCommandLine) {
  struct TCase {
    const char* mCommandLine;
    const char* mExpected;
  } cases[] = {
      {"", "-"},
      {"--stringtest", "1"},
      {"game.exe -x --stringtest -y", "1"},
      {"--StringTest", "-"},  // options are case-sensitive
      {"-stringtest", "-"},
  };
  for (const TCase& c : cases) {
    NewPlatform(c.mCommandLine);
    EXPECT_EQ(ValueOf("stringtest"), c.mExpected) << "command line: " << c.mCommandLine;
    EXPECT_STREQ(gCommandLine.CStr(), c.mCommandLine);
    DeletePlatform();
  }
}

// Later writes win. The two "a" elements leave "3"; the file's memorymax replaces the default
// written before it; the file's gamename loses, because construction sets that name afterwards.
// Children of a root other than "settings" are ignored. The reference for U+00FC becomes the UTF-8
// bytes C3 BC, while the one for zero stays as text.
TEST_F(TPlatformTest, SettingsFileChildrenApplyInDocumentOrder) {
  struct TCase {
    const char* mFile;
    const char* mName;
    const char* mExpected;
  } cases[] = {
      {"<settings><a>1</a><b>two</b><a>3</a></settings>", "a", "3"},
      {"<settings><a>1</a><b>two</b><a>3</a></settings>", "b", "two"},
      {"<other><a>1</a></other>", "a", "-"},
      {"<settings><memorymax>5000</memorymax></settings>", "memorymax", "5000"},
      {"<settings><gamename>From File</gamename></settings>", "gamename", "Marrowgate Application"},
      // values come back as written: quotes, "=" and references included
      {"<settings><secretvalue>c2VjcmV0=</secretvalue></settings>", "secretvalue", "c2VjcmV0="},
      {"<settings><motd>He said \"hi\", n==1</motd></settings>", "motd", "He said \"hi\", n==1"},
      {"<settings><city>Z&#xFC;rich&#0;</city></settings>", "city", "Z\xC3\xBCrich&#0;"},
  };
  for (const TCase& c : cases) {
    WriteSettingsFile(c.mFile);
    NewPlatform();
    EXPECT_EQ(ValueOf(c.mName), c.mExpected) << "file: " << c.mFile << " name: " << c.mName;
    DeletePlatform();
  }
}

// Three kinds of damage: bytes that are not XML, 300 nested elements that are never closed, and a
// closing tag cut short. In each case construction must go on and still supply its own values.
TEST_F(TPlatformTest, ABrokenSettingsFileIsReportedAndLosesNothing) {
  std::string logFolder = mGameFolder + "log";
  SetLogFile(logFolder.c_str());
  std::string deep;
  for (int i = 0; i < 300; ++i) deep += "<x>";
  const std::string files[] = {"ZXML\x01\x02\x03garbage", "<settings>" + deep, "<settings><a>1</a"};
  for (const std::string& file : files) {
    WriteSettingsFile(file);
    NewPlatform();
    EXPECT_EQ(ValueOf("memorymax"), "100000000") << "file: " << file;
    EXPECT_EQ(ValueOf("gamename"), "Marrowgate Application") << "file: " << file;
    DeletePlatform();
  }
  EXPECT_NE(ReadFile(logFolder + "/logfile.txt").find("::assets/settings.xml could not be read"), std::string::npos);
}

// The snapshot is taken before the file is applied, so the two names can differ: with "1" set
// beforehand and "0" in the file, utf8modeinit keeps "1" while utf8mode ends as "0".
TEST_F(TPlatformTest, Utf8ModeInitHoldsTheValueFromBeforeTheSettingsFile) {
  WriteSettingsFile("<settings><utf8mode>1</utf8mode></settings>");
  NewPlatform();
  EXPECT_EQ(ValueOf("utf8modeinit"), "");
  EXPECT_EQ(ValueOf("utf8mode"), "1");
  DeletePlatform();

  WriteSettingsFile("<settings><utf8mode>0</utf8mode></settings>");
  // Must follow DeletePlatform, which empties the settings, and precede NewPlatform, which takes
  // the snapshot.
  SetSetting("utf8mode", "1");
  NewPlatform();
  EXPECT_EQ(ValueOf("utf8modeinit"), "1");
  EXPECT_EQ(ValueOf("utf8mode"), "0");
}

// Some settings act as well as being stored. This follows three of them to their effects: the
// memory budget, the viewport scale in the platform data and a call to the display.
TEST_F(TPlatformTest, SettingReactionsDuringConstructionAreApplied) {
  QoMemoryResetCounters();
  WriteSettingsFile("<settings><viewportscale>1.5</viewportscale><vsync>1</vsync></settings>");
  NewPlatform();
  // "memorymax" is written before the platform data is attached.
  EXPECT_EQ(GetMemoryBudget(), 100000000);
  EXPECT_FLOAT_EQ(mPlatform->GetData()->mViewportScale, 1.5f);
  Calls calls = TakeCalls();
  // Searched for instead of comparing the whole list, since other construction calls surround it.
  EXPECT_NE(std::find(calls.begin(), calls.end(), "display.vsync on"), calls.end());

  // The reaction also works on a running platform, at once and without a rebuild.
  SetSetting("memorymax", "4096");
  EXPECT_EQ(GetMemoryBudget(), 4096);
  DeletePlatform();
  QoMemoryResetCounters();
}

// The checks read the global flag rather than the setting, so they show that the file's value
// reached the mode and that the setter can turn it off again.
TEST_F(TPlatformTest, VostralSettingTurnsOnVostralMode) {
  WriteSettingsFile("<settings><vostral>1</vostral></settings>");
  NewPlatform();
  EXPECT_EQ(gVostralMode, 1);
  mPlatform->SetVostralMode(false);
  EXPECT_EQ(gVostralMode, 0);
}

// The main table lies in the assets folder, the add-on files beside the executable. The two files
// named "strings..." are merged into the same table, while other.xml in the same folder is passed
// over.
TEST_F(TPlatformTest, StringTablesLoadWithTheirAddOnFiles) {
  WriteFile(mGameFolder + "assets/strings.xml", Sheet("MAIN", "main"));
  WriteFile(mGameFolder + "strings_extra.xml", Sheet("EXTRA", "extra"));
  WriteFile(mGameFolder + "stringsmore.xml.bak", Sheet("BACKUP", "backup"));
  WriteFile(mGameFolder + "other.xml", Sheet("OTHER", "other"));
  NewPlatform();
  TStringTable* table = mPlatform->GetStringTable();
  EXPECT_TRUE(table->Has("MAIN"));
  EXPECT_TRUE(table->Has("EXTRA"));
  EXPECT_TRUE(table->Has("BACKUP"));  // the name only has to contain ".xml"
  EXPECT_FALSE(table->Has("OTHER"));
}

// Counterpart of the construction order test, where a strings file is present and the swap flag
// call does appear.
TEST_F(TPlatformTest, WithoutStringsFileTheScriptFlagIsLeftAlone) {
  NewPlatform();
  for (const std::string& call : TakeCalls()) EXPECT_EQ(call.find("wm.swapflag"), std::string::npos) << call;
}

TEST_F(TPlatformTest, TheBuiltInCursorIsA32PixelPngUnlessTheGameHasOne) {
  NewPlatform();
  EXPECT_STREQ(GetFileSource("__systemcursor__.png").CStr(), "memoryfile");
  const std::vector<u8>& png = GetSystemCursorPng();
  // The PNG signature takes 8 bytes and the IHDR chunk 25 (length 4, type 4, data 13, checksum 4),
  // 33 together, so a larger size means that more chunks follow. It is an assertion because the
  // checks below index into these bytes.
  ASSERT_GT(png.size(), 33u);
  EXPECT_EQ(std::string(png.begin() + 1, png.begin() + 4), "PNG");
  EXPECT_EQ(std::string(png.begin() + 12, png.begin() + 16), "IHDR");
  EXPECT_EQ(png[19], 32);  // width, big-endian
  EXPECT_EQ(png[23], 32);  // height
  DeletePlatform();

  // Written between two platforms because the choice of cursor is made during construction; a file
  // of the game's own then takes the place of the built-in one.
  WriteFile(mGameFolder + "assets/__systemcursor__.png", "the game's own");
  NewPlatform();
  EXPECT_STREQ(GetFileSource("__systemcursor__.png").CStr(), "filesystem");
}

// The second call changes the size and goes full screen without another "wm.screen". Each change
// pops one clip rectangle and pushes one of the new size, so the clip stack keeps its depth
// however often the mode changes.
TEST_F(TPlatformTest, SetDisplayModeCreatesTheScreenWindowOnlyOnce) {
  NewPlatform();
  TakeCalls();
  mPlatform->SetDisplayMode(800, 600, false);
  mPlatform->SetDisplayMode(1024, 768, true);
  EXPECT_EQ(TakeCalls(), Calls({
                             "wm.screen 800x600",
                             "display.set 800x600 window",
                             "clip.pop",
                             "clip.push 0,0,800,600",
                             "display.set 1024x768 full",
                             "clip.pop",
                             "clip.push 0,0,1024,768",
                         }));
}

TEST_F(TPlatformTest, WithoutAWindowSystemTheDisplayModeStillReachesTheDisplay) {
  // Has to be set before NewPlatform, since the manager is created along with the platform data.
  mWindows.mCreateManagers = false;
  NewPlatform();
  EXPECT_EQ(mPlatform->GetWindowManager(), nullptr);
  TakeCalls();
  mPlatform->SetDisplayMode(640, 480, false);
  EXPECT_EQ(TakeCalls(), Calls({"display.set 640x480 window", "clip.pop", "clip.push 0,0,640,480"}));
}

// StartSound returns the result of the initialisation. When that fails on the second call, the
// manager from the first stays in place and is not created again.
TEST_F(TPlatformTest, StartSoundCreatesTheManagerOnceAndInitialisesItEveryTime) {
  NewPlatform();
  EXPECT_EQ(mPlatform->GetSoundManager(), nullptr);
  TakeCalls();
  EXPECT_TRUE(mPlatform->StartSound());
  TSoundManager* manager = mPlatform->GetSoundManager();
  EXPECT_NE(manager, nullptr);
  mSound.mInitResult = false;
  EXPECT_FALSE(mPlatform->StartSound());
  EXPECT_EQ(mPlatform->GetSoundManager(), manager);
  EXPECT_EQ(TakeCalls(), Calls({"sound.create", "sound.init", "sound.init"}));
}

// The first two starts run without an engine window and must hand over the same hidden one. Once
// the data has a window, the next start switches to it, but the hidden window lives on until the
// platform is deleted.
TEST_F(TPlatformTest, SoundCooperatesWithTheEngineWindowElseAHiddenWindowOfThePlatform) {
  NewPlatform();
  ASSERT_TRUE(mPlatform->StartSound());
  const HWND hidden = mSound.mWindow;
  ASSERT_NE(hidden, nullptr) << "DirectSound refuses a null window";
  EXPECT_TRUE(IsWindow(hidden));
  EXPECT_FALSE(QoIsWindowVisible(hidden));
  ASSERT_TRUE(mPlatform->StartSound());
  EXPECT_EQ(mSound.mWindow, hidden) << "one hidden window per platform";

  const HWND engine = QoCreateWindow(RECT{0, 0, 64, 64});
  mPlatform->GetData()->mWindow = engine;
  ASSERT_TRUE(mPlatform->StartSound());
  EXPECT_EQ(mSound.mWindow, engine);
  // The test created this window and destroys it itself at the end, so the data gives up the
  // handle before teardown.
  mPlatform->GetData()->mWindow = nullptr;
  DeletePlatform();
  EXPECT_FALSE(IsWindow(hidden)) << "the hidden window goes with the platform";
  QoDestroyWindow(engine);
}

// GetFontCache follows the current platform: it returns one cache while none exists, the
// platform's own while it lives, and the first again afterwards. The last step checks the count
// and not the address, because a new cache may be allocated where the old one was.
TEST_F(TPlatformTest, FontsBelongToThePlatformAndGoWithIt) {
  TFontCache& outside = GetFontCache();
  NewPlatform();
  TFontCache& own = GetFontCache();
  EXPECT_NE(&own, &outside);
  ASSERT_NE(GetFont("fonts/any.mvec"), nullptr);
  EXPECT_EQ(own.GetCount(), 1);
  DeletePlatform();
  EXPECT_EQ(&GetFontCache(), &outside);
  NewPlatform();
  EXPECT_EQ(GetFontCache().GetCount(), 0) << "a new platform starts without the last one's fonts";
}

// Unlike a failed initialisation, a missing sound system leaves no manager behind.
TEST_F(TPlatformTest, StartSoundWithoutSoundFails) {
  SetSoundSeam(nullptr);
  NewPlatform();
  EXPECT_FALSE(mPlatform->StartSound());
  EXPECT_EQ(mPlatform->GetSoundManager(), nullptr);
}

// The clock starts 16 ms before its 32-bit wrap. Advancing by 0x25 takes it to 0x15, and the
// unsigned difference 0x15 - 0xFFFFFFF0 is still 0x25; a pause of 5 then leaves 0x20. Without a
// platform the bare clock value 0x15 shows through.
TEST_F(TPlatformTest, EngineTimeIsMillisecondsSinceTheDataWasBuiltLessPortalPauses) {
  QoTimeSetManual(true, 0xFFFFFFF0u);
  NewPlatform();
  EXPECT_EQ(mPlatform->GetTime(), 0u);
  QoTimeAdvance(0x25);  // across the 2^32 wrap
  EXPECT_EQ(mPlatform->GetTime(), 0x25u);
  mHost.mPausedTime = 5;
  EXPECT_EQ(mPlatform->GetTime(), 0x20u);
  EXPECT_EQ(GetEngineTime(), mPlatform->GetTime());

  DeletePlatform();
  EXPECT_EQ(GetEngineTime(), 0x15u);  // the stand-in clock again
}

// Removal hands the task back to the caller. Tasks still listed at teardown are deleted by the
// platform, so these two must leave their lists before the test deletes them. A second removal
// reports false and does nothing worse.
TEST_F(TPlatformTest, TasksGoToTheirOwnLists) {
  NewPlatform();
  auto* shared = new TRecordingTask("shared");
  auto* own = new TRecordingTask("own");
  mPlatform->AddTask(shared);
  mPlatform->AddOwnTask(own);
  EXPECT_TRUE(mPlatform->GetTaskList()->Contains(shared));
  EXPECT_FALSE(mPlatform->GetTaskList()->Contains(own));
  EXPECT_TRUE(mPlatform->GetOwnTaskList()->Contains(own));
  EXPECT_TRUE(mPlatform->RemoveTask(shared));
  EXPECT_FALSE(mPlatform->RemoveTask(shared));
  EXPECT_TRUE(mPlatform->RemoveOwnTask(own));
  delete shared;
  delete own;
}

TEST_F(TPlatformTest, SmallServices) {
  NewPlatform();
  mPlatform->SetAppValue(0xC0FFEEu);
  EXPECT_EQ(mPlatform->GetAppValue(), 0xC0FFEEu);
  EXPECT_NE(mPlatform->Random(), mPlatform->Random());
  u32 a[4] = {}, b[4] = {};
  mPlatform->GenerateGuid(a);
  mPlatform->GenerateGuid(b);
  EXPECT_NE(std::vector<u32>(a, a + 4), std::vector<u32>(b, b + 4));
  // A global that outlives platforms, so it is cleared first to make the change visible.
  gLegacyLineWrap = 0;
  mPlatform->SetLegacyLineWrap();
  EXPECT_EQ(gLegacyLineWrap, 1);
  TakeCalls();
  mPlatform->OnOutOfVideoMemory();
  EXPECT_EQ(TakeCalls(), Calls({"display.outofvideomemory"}));
}

// The seams are removed before construction, so the whole life of the platform runs without them.
// String tables still load, as they need just the files, and the empty call list shows that no
// recorder was reached from construction to teardown.
TEST_F(TPlatformTest, APlatformRunsWithoutAnyNeighbouringSubsystem) {
  SetWindowSystemSeam(nullptr);
  SetDisplaySeam(nullptr);
  SetRendererSeam(nullptr);
  SetSoundSeam(nullptr);
  SetHostSeam(nullptr);
  WriteFile(mGameFolder + "assets/strings.xml", Sheet("MAIN", "main"));
  NewPlatform();
  EXPECT_EQ(mPlatform->GetWindowManager(), nullptr);
  mPlatform->SetDisplayMode(800, 600, false);
  EXPECT_FALSE(mPlatform->StartSound());
  EXPECT_TRUE(mPlatform->GetStringTable()->Has("MAIN"));
  DeletePlatform();
  EXPECT_TRUE(TakeCalls().empty());
}

// With the clock at 1000 the seed is 8627000 % 104729 = 39222. Seeding with the same number and
// drawing once must repeat the value drawn right after the data was created, so nothing may call
// std::rand in between.
TEST_F(TPlatformTest, TheRandomGeneratorsAreSeededFromTheClock) {
  QoTimeSetManual(true, 1000);
  TPlatformData* data = NewData();
  const int afterCreate = std::rand();
  std::srand((1000u * 8627u) % 104729u);
  EXPECT_EQ(afterCreate, std::rand());
  delete data;

  // The same clock gives the same platform sequence; it is not the default one.
  NewPlatform();
  const u32 first = mPlatform->Random();
  NewPlatform();
  EXPECT_EQ(mPlatform->Random(), first);
  EXPECT_NE(TMersenneTwister().Next(), first);
}

}  // namespace
