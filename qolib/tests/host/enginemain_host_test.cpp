// Host integration through the game entry point, as a portal game starts: nothing
// installed by hand, the "-hux" switch and the host window's handle on the command line, a
// handler library in the assets folder and another in the user's data folder. The host
// window answers every call with "resume", so the event poll's host pause ends.
#include <dlfcn.h>

#include <filesystem>
#include <fstream>

#include "core/base/inputevent.h"
#include "core/window/windowmanager.h"
#include "core/window/windowscript.h"
#include "platform/win32/processapi_test_config.h"
#include "platform/win32/winuser.h"
#include "portalfixture.h"
#include "win/shell/enginemain.h"
#include "win/shell/platform.h"
#include "win/shell/platformdata.h"

namespace fs = std::filesystem;

namespace {

struct TGameRun {
  TTestHostWindow* host = nullptr;
  std::string systemMode, library, restart;
  Calls startCalls, playCalls;
  bool pausedAfterPoll = true;
};
TGameRun gRun;

std::string ScriptGlobal(const char* name) {
  return TWindowManager::GetInstance()->GetScript()->GetString(name).CStr();
}

// Polls until the queue is empty: a pass that found nothing reports the idle event.
void PollUntilIdle(TPlatform* platform) {
  TInputEvent event{};
  for (int pass = 0; pass < 100; ++pass) {
    platform->PollEvent(&event);
    if (event.mType == kEventIdle) return;
  }
  ADD_FAILURE() << "the poll never went idle";
}

i32 PortalGameMain(TPlatform* platform, const char*) {
  HWND window = platform->GetData()->mWindow;
  platform->SetDisplayMode(320, 240, false);  // without a display the poll only restores it
  gRun.host->AnswerEachCall(window, 5);
  PollUntilIdle(platform);  // the start-up notices, each answered by the host
  gRun.startCalls = gRun.host->TakeCalls();
  gRun.pausedAfterPoll = TGameState::QueryPaused();

  PostMessageA(window, WM_USER, 7, 0);  // the host starts a game
  PollUntilIdle(platform);
  TWindowScript* script = TWindowManager::GetInstance()->GetScript();
  script->DoLuaString(
      "SetState('gamemode', 'story')\n"
      "SetState('score', 12)\n"
      "mode = GetState('systemmode')\n"
      "library = GetState('handlerlibrary')\n"
      "restart = tostring(QueryRestartMode())\n");
  PollUntilIdle(platform);
  gRun.playCalls = gRun.host->TakeCalls();
  gRun.systemMode = ScriptGlobal("mode");
  gRun.library = ScriptGlobal("library");
  gRun.restart = ScriptGlobal("restart");
  return 0;
}

class TEngineMainHostTest : public TPortalTest {
 protected:
  void SetUp() override {
    TPortalTest::SetUp();
    SetEngineWindowBackend(TEngineWindowBackend::kHeadless);
    mLogPath = mRoot + "handler.log";
    setenv("QO_HANDLER_LOG", mLogPath.c_str(), 1);
    gRun = TGameRun();
    gRun.host = mHost.get();
  }
  void TearDown() override {
    unsetenv("QO_HANDLER_LOG");
    TPortalTest::TearDown();
  }
  std::string mLogPath;
};

TEST_F(TEngineMainHostTest, APortalGameReportsToItsHostWindowAndLoadsItsAssetsLibraryOnly) {
  const std::string library = std::string(QO_HANDLER_LIBRARY_DIR) + "/working.qomod";
  fs::copy_file(library, mGame + "assets/portal.qomod");
  // The user's data folder of a game without a version resource.
  const std::string user = mRoot + "data/Tolvarine/Marrowgate Application/";
  fs::create_directories(user);
  fs::copy_file(library, user + "user.qomod");

  const std::string line = "-hux " + mHost->WindowOption();
  QoProcessSetModuleFileName((mGame + "Game.bin").c_str());
  EngineMain(nullptr, nullptr, line.c_str(), 1, &PortalGameMain, false);

  EXPECT_EQ(gRun.startCalls, (Calls{"LoadBroadcast(\"<data><percentcomplete>100</percentcomplete></data>\")",
                                    "SessionReady(\"<data></data>\")"}));
  EXPECT_FALSE(gRun.pausedAfterPoll) << "the host's answer ended the pause";
  EXPECT_EQ(gRun.playCalls, (Calls{"GameReady(\"<data><mode>story</mode></data>\")",
                                   "ScoreBroadcast(\"<game><score>12</score><time>0</time></game>\")"}));
  EXPECT_EQ(gRun.systemMode, "hux");
  EXPECT_EQ(gRun.library, "loaded");
  EXPECT_EQ(gRun.restart, "true") << "the library's handler answers after the portal's";

  std::ifstream in(mLogPath);
  std::vector<std::string> log;
  for (std::string entry; std::getline(in, entry);) log.push_back(entry);
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(std::count(log.begin(), log.end(), "create"), 1) << "only the assets folder's library";
  EXPECT_EQ(log.front(), "create");
  EXPECT_EQ(log[1], "set cmdline=" + line);
  EXPECT_EQ(std::vector<std::string>(log.end() - 2, log.end()), (std::vector<std::string>{"destroy", "delete"}));
  for (const std::string& entry : log) EXPECT_EQ(entry.find("windowmessage"), std::string::npos) << "the portal took it";
  EXPECT_EQ(TGameState::GetInstance(), nullptr);
}

}  // namespace
