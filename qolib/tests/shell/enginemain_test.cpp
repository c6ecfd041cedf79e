// The game entry point: every command-line option, the test harness and the process
// exits, over the headless window backend.
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>

#include "platform/win32/winuser_test_config.h"
#include "pollfixture.h"
#include "win/shell/enginemain.h"
#include "win/shell/processfolders.h"
#include "win/shell/settings.h"
#include "win/shell/testharness.h"

namespace fs = std::filesystem;

namespace {

using Events = std::vector<std::string>;

// What the game's main function saw while it ran.
struct TSeen {
  bool ran = false;
  std::map<std::string, std::string> settings;
  bool embedded = false;
  bool fixedClientSize = false;
  bool ownParent = false;
  bool hasMutex = false;
  bool childWindow = false;
  HWND window = nullptr;
  HWND externalParent = nullptr;
  std::string currentFolder;
  std::string userFolder;
  std::string commandLine;
  Events calls;
};
// Filled by RecordingGameMain and read by the checks after EngineMain has returned.
TSeen gSeen;

// Runs in place of the game. It copies what the checks need while the platform is still up,
// because by the time they run the teardown may have destroyed the window.
i32 RecordingGameMain(TPlatform* platform, const char* commandLine) {
  gSeen.ran = true;
  for (const auto& [name, value] : gSettings) gSeen.settings[name.CStr()] = value.CStr();
  TPlatformData* d = platform->GetData();
  gSeen.embedded = d->mEmbedded;
  gSeen.fixedClientSize = d->mFixedClientSize;
  gSeen.window = d->mWindow;
  gSeen.externalParent = d->mExternalWindowParent;
  // Without the test for a window, two null handles would count as a window that is its own
  // parent.
  gSeen.ownParent = d->mWindow && d->mExternalWindowParent == d->mWindow;
  gSeen.hasMutex = d->mMutex != nullptr;
  gSeen.childWindow = d->mWindow && (static_cast<DWORD>(GetWindowLongA(d->mWindow, GWL_STYLE)) & WS_CHILD);
  gSeen.currentFolder = fs::current_path().string();
  gSeen.userFolder = d->mUserDataFolder.CStr();
  gSeen.commandLine = commandLine;
  // Taken at this point, the list holds startup calls and nothing from the teardown, so Called
  // can't be used to check how the engine shuts down.
  gSeen.calls = TakeCalls();
  return 0;
}

class TEngineMainTest : public TPollTest {
 protected:
  void SetUp() override {
    TPollTest::SetUp();
    SetEngineWindowBackend(TEngineWindowBackend::kHeadless);
    gSeen = TSeen();
  }
  void TearDown() override {
    TPollTest::TearDown();
    gSeen = TSeen();
  }
  // Starts the engine from a clean slate and returns once it has shut down. Clearing gSeen makes a
  // run that never reaches the game show as ran == false, and clearing gSettings keeps one command
  // line's settings out of the next run.
  void Run(const std::string& commandLine) {
    gSeen = TSeen();
    gSettings.clear();
    EngineMain(nullptr, nullptr, commandLine.c_str(), 1, &RecordingGameMain, false);
  }
  // Looks in the copy made while the game ran, not in the live settings. The marker "<absent>"
  // keeps a missing setting apart from an empty one.
  std::string Setting(const char* name) {
    auto it = gSeen.settings.find(name);
    return it == gSeen.settings.end() ? "<absent>" : it->second;
  }
  // Compares whole entries, not beginnings, so "state cmdline=" matches just when the command line
  // was empty.
  bool Called(const std::string& call) {
    return std::find(gSeen.calls.begin(), gSeen.calls.end(), call) != gSeen.calls.end();
  }
  // Writes no "0x" in front: the option reader stops at the first character that isn't a hex
  // digit, so "0x1f" would read as 0.
  static std::string Hex(HWND window) {
    char text[32];
    std::snprintf(text, sizeof(text), "%llx", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(window)));
    return text;
  }
};

TEST_F(TEngineMainTest, APlainStartBuildsEverythingAndRunsTheGame) {
  Run("");
  ASSERT_TRUE(gSeen.ran);
  EXPECT_FALSE(gSeen.embedded);
  EXPECT_NE(gSeen.window, nullptr);
  EXPECT_EQ(Setting("activex"), "<absent>");
  EXPECT_NE(Setting("startupdir"), "<absent>");
  EXPECT_NE(Setting("hwnd"), "<absent>");
  EXPECT_TRUE(Called("sound.create"));
  EXPECT_TRUE(Called("renderer.create"));
  EXPECT_TRUE(Called("state cmdline="));
  EXPECT_TRUE(Called("state userdatadir=" + gSeen.userFolder));
  // The user data folder is the publisher's folder of the game, without a trailing "/".
  EXPECT_NE(gSeen.userFolder.find(ProcessTempRoot() + "/data/"), std::string::npos) << gSeen.userFolder;
  EXPECT_NE(gSeen.userFolder.back(), '/');
  EXPECT_FALSE(IsWindow(gSeen.window)) << "the teardown destroyed the window";
}

// Runs the whole engine once per command line, then lets the row's check look at what the game
// saw. The rows share one host window and one work folder, which stay valid for the whole table.
TEST_F(TEngineMainTest, EachCommandLineOptionHasItsEffect) {
  HWND host = QoRegisterForeignWindow(RECT{0, 0, 640, 480});
  // The space in the name makes the quotes around the -wd value necessary; unquoted, the value
  // would end at "work".
  const std::string folder = mGameFolder + "work folder";
  fs::create_directories(folder);
  const std::vector<std::pair<std::string, std::function<void()>>> cases = {
      {"-wnd=" + Hex(host),
       [&] {
         EXPECT_TRUE(gSeen.embedded);
         EXPECT_EQ(gSeen.externalParent, host);
         EXPECT_TRUE(gSeen.childWindow);
         EXPECT_EQ(Setting("activex"), "1");
         EXPECT_FALSE(gSeen.hasMutex) << "an embedded game allows several instances";
       }},
      {"--multiple", [&] { EXPECT_FALSE(gSeen.hasMutex); }},
      {"--cheat XYZ --multiple", [&] { EXPECT_EQ(Setting("cheatcode"), "XYZ"); }},
      {"-hux -quarv -vellup",
       [&] {
         // Other calls are dropped, but the order of the portal calls still counts in the
         // comparison.
         Events portals;
         for (const std::string& c : gSeen.calls)
           if (c.rfind("portal ", 0) == 0) portals.push_back(c);
         EXPECT_EQ(portals, Events({"portal hux", "portal quarv", "portal vellup"}));
       }},
      {"--axtest",
       [&] {
         EXPECT_TRUE(gSeen.fixedClientSize);
         EXPECT_TRUE(gSeen.embedded);
         EXPECT_TRUE(gSeen.ownParent);
         EXPECT_EQ(Setting("activex"), "1");
         EXPECT_TRUE(IsWindow(gSeen.window)) << "its window outlives the teardown";
       }},
      {"-wd=\"" + folder + "\" --multiple", [&] { EXPECT_EQ(gSeen.currentFolder, folder); }},
      {"-wd=" + ProcessTempRoot() + "/data --multiple",
       [&] { EXPECT_EQ(gSeen.currentFolder, ProcessTempRoot() + "/data"); }},
      {"options=a=1&b=2",
       [&] {
         EXPECT_EQ(Setting("a"), "1");
         EXPECT_EQ(Setting("b"), "2");
       }},
      {"options=a=1 c=3",
       [&] {
         EXPECT_EQ(Setting("a"), "1");
         EXPECT_EQ(Setting("c"), "3");
       }},
      {"-pq=1", [&] { EXPECT_TRUE(Called("portal hux")) << "host-window mode brings the Hux handler"; }},
      {"-host=/usr/bin/browser", [&] { EXPECT_TRUE(gSeen.ran); }},
      {"--stringtest", [&] { EXPECT_EQ(Setting("stringtest"), "1"); }},
  };
  for (const auto& [line, check] : cases) {
    SCOPED_TRACE(line);
    // A -wd row moves the whole process to another folder, so each row begins again from the saved
    // one.
    fs::current_path(mSavedFolder);
    Run(line);
    // A start that failed would leave gSeen empty and make the row's checks meaningless.
    ASSERT_TRUE(gSeen.ran);
    // The options are read but not cut out: the game gets the line as it was given.
    EXPECT_EQ(gSeen.commandLine, line);
    check();
    // After --axtest the window is its own parent and survives the teardown, so the test has to
    // destroy it.
    if (gSeen.ownParent) DestroyWindow(gSeen.window);
  }
  QoUnregisterForeignWindow(host);
}

// The match is on ".qomod" anywhere in the name, which lets a.qomod.so in, and it doesn't go down
// into sub. The libraries come in name order although portal.qomod is written first.
TEST_F(TEngineMainTest, EveryTopLevelNameWithQomodIsOfferedAsAHandlerLibrary) {
  WriteFile(mGameFolder + "assets/portal.qomod", "");
  WriteFile(mGameFolder + "assets/a.qomod.so", "");
  WriteFile(mGameFolder + "assets/sub/deep.qomod", "");
  WriteFile(mGameFolder + "assets/other.txt", "");
  Run("");
  Events libraries;
  for (const std::string& c : gSeen.calls)
    if (c.rfind("handlerlib ", 0) == 0) libraries.push_back(c);
  EXPECT_EQ(libraries, (Events{"handlerlib a.qomod.so", "handlerlib portal.qomod"}));
}

using TEngineMainDeathTest = TEngineMainTest;

// An exit status keeps the low eight bits, so -1 arrives as 255. A line without -wnd starts
// normally, so it is the given option with a zero handle that ends the process.
TEST_F(TEngineMainDeathTest, ANullHostWindowEndsTheProcessWithMinusOne) {
  // In this style the child process starts the test program afresh and runs this test from its
  // beginning up to the exit, instead of going on from a bare fork.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(Run("-wnd=0"), ::testing::ExitedWithCode(255), "");
}

// The value is well-formed hex, unlike a zero handle, but no window was registered under it.
TEST_F(TEngineMainDeathTest, AHostWindowThatIsNoWindowEndsTheProcessWithMinusOne) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(Run("-wnd=7fff1234"), ::testing::ExitedWithCode(255), "");
}

TEST_F(TEngineMainDeathTest, ALostExternalParentEndsTheProcessAtWindowCreation) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  HWND host = QoRegisterForeignWindow(RECT{0, 0, 640, 480});
  NewPlatform();
  Data()->mExternalWindowParent = host;
  // The host disappears after the platform has taken its handle and before the main window is
  // made, which is the moment under test.
  QoUnregisterForeignWindow(host);
  EXPECT_EXIT(mPlatform->CreateMainWindow(), ::testing::ExitedWithCode(255), "");
}

// A failed load must leave the caller's line pointer alone, because the engine goes on with that
// line.
TEST_F(TEngineMainTest, WithoutAHarnessLibraryThereIsNoHarness) {
  const char* line = "unchanged";
  EXPECT_FALSE(LoadTestHarness(&line));
  EXPECT_STREQ(line, "unchanged");
  // A file of the harness's name that is no library is no harness either.
  WriteFile(mGameFolder + "qoHarness.so", "not a library");
  EXPECT_FALSE(LoadTestHarness(&line));
  EXPECT_STREQ(line, "unchanged");
  // With no harness loaded this has to do nothing; the peek below would find a quit message left
  // in the queue.
  NotifyTestHarness();
  MSG msg;
  EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE)) << "no quit goes anywhere without a harness";
}

#ifdef QO_TEST_HARNESS_LIBRARY
// The harness gets its say before the options are read: the setting it appends to the line takes
// effect in the same run.
TEST_F(TEngineMainTest, TheHarnessMayReplaceTheCommandLineAndHearsTheEnd) {
  fs::copy_file(QO_TEST_HARNESS_LIBRARY, mGameFolder + "qoHarness.so", fs::copy_options::overwrite_existing);
  HWND harness = QoRegisterForeignWindow(RECT{0, 0, 10, 10});
  // Hands over, in hex, the window that is to receive WM_QUIT when the engine ends. It is unset
  // after the run so that later tests don't inherit it.
  setenv("QO_TEST_HARNESS_WINDOW", Hex(harness).c_str(), 1);
  Run("--multiple");
  unsetenv("QO_TEST_HARNESS_WINDOW");
  EXPECT_EQ(gSeen.commandLine, "--multiple options=fromharness=1");
  EXPECT_EQ(Setting("fromharness"), "1");
  std::vector<TQoForeignMessage> sent = QoForeignMessages();
  // Calling back() on an empty vector is undefined, so the test stops here if nothing was sent.
  ASSERT_FALSE(sent.empty());
  EXPECT_EQ(sent.back().window, harness);
  EXPECT_EQ(sent.back().message, static_cast<UINT>(WM_QUIT));
  QoUnregisterForeignWindow(harness);
}

TEST_F(TEngineMainTest, AHarnessInAnotherFolderIsNotLoaded) {
  fs::create_directories(mGameFolder + "user");
  fs::copy_file(QO_TEST_HARNESS_LIBRARY, mGameFolder + "user/qoHarness.so", fs::copy_options::overwrite_existing);
  // The library now lies in the current folder but not in the game folder, which shows that the
  // current folder isn't searched.
  fs::current_path(mGameFolder + "user");
  const char* line = "unchanged";
  EXPECT_FALSE(LoadTestHarness(&line));
  EXPECT_STREQ(line, "unchanged");
}
#endif

}  // namespace
