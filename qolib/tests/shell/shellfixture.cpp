/*
 * Records how the shell code talks to its neighbours and gives each test a clean world to do it
 * in. An environment object prepares per-process folders once; the fixture then makes a game
 * folder per test, installs the fakes in the seams and undoes both the seams and the global state
 * afterwards. The fakes add lines to one shared log through Record, many with a snapshot of
 * settings or globals at that moment, so a test can check the order of start-up and shutdown from
 * the text that TakeCalls returns.
 */
#include "shellfixture.h"

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/base/log.h"
#include "core/files/asset.h"
#include "core/files/filemap.h"
#include "platform/win32/processapi_test_config.h"
#include "platform/win32/timeapi_test_config.h"
#include "win/shell/cursorthread.h"
#include "win/shell/instancewindowseam.h"
#include "win/shell/settings.h"

namespace fs = std::filesystem;

namespace {

std::mutex gCallsMutex;
std::vector<std::string> gCalls;

// Points the lock folder and the XDG folders into this process's own folder, so that
// parallel test processes never meet and nothing touches the real home folder.
class TShellEnvironment : public ::testing::Environment {
 public:
  // The overwrite flag of 1 matters: variables inherited from the user's session must give way to
  // these folders. Child processes that inherit the environment share the same lock folder.
  void SetUp() override {
    const std::string root = ProcessTempRoot();
    for (const char* sub : {"lock", "data", "common", "desktop", "config"}) fs::create_directories(root + "/" + sub);
    setenv("QO_LOCK_DIR", (root + "/lock").c_str(), 1);
    setenv("XDG_DATA_HOME", (root + "/data").c_str(), 1);
    setenv("XDG_DATA_DIRS", (root + "/common").c_str(), 1);
    setenv("XDG_DESKTOP_DIR", (root + "/desktop").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
  }
  void TearDown() override {
    // The error_code overload keeps a failed clean-up from throwing after the tests have run.
    std::error_code ignored;
    fs::remove_all(ProcessTempRoot(), ignored);
  }
};

// A static initialiser, so the environment is registered before main starts the tests. GoogleTest
// takes ownership of the object; the comma expression merely supplies a value to initialise with.
const bool gEnvironmentAdded = (::testing::AddGlobalTestEnvironment(new TShellEnvironment), true);

}  // namespace

const std::string& ProcessTempRoot() {
  // Created on first use and then fixed for the life of the process. mkdtemp replaces the six X
  // characters in place, so the returned pattern is the real folder name.
  static const std::string root = [] {
    std::string pattern = std::string(QO_TEST_OUTPUT_DIR) + "/shell-XXXXXX";
    if (!mkdtemp(pattern.data())) std::abort();
    return pattern;
  }();
  return root;
}

void Record(const std::string& entry) {
  std::lock_guard<std::mutex> lock(gCallsMutex);
  gCalls.push_back(entry);
}

std::vector<std::string> TakeCalls() {
  std::lock_guard<std::mutex> lock(gCallsMutex);
  std::vector<std::string> calls;
  // Swapping under the lock reads and empties the log in one step, so no entry can be lost between
  // the two. Each call therefore returns only what was recorded since the previous one.
  calls.swap(gCalls);
  return calls;
}

std::string Presence(const char* setting) { return gSettings.count(setting) ? "set" : "absent"; }

std::string ValueOf(const char* setting) {
  // Uses find, since operator[] would insert the setting and change the state being observed. "-"
  // keeps a missing setting apart from an empty one.
  auto it = gSettings.find(setting);
  return it == gSettings.end() ? "-" : it->second.CStr();
}

void WriteFile(const std::string& path, const std::string& bytes) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// A file that cannot be opened gives an empty string, the same as an empty file.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// --- window system ---

TWindowManager* TFakeWindowSystem::CreateWindowManager() {
  // Returns before recording, so a refused creation leaves no entry in the log.
  if (!mCreateManagers) return nullptr;
  Record("wm.create");
  auto* manager = new TFakeWindowManager;
  // Copied at creation: changing mNextMovieShown later does not affect a manager that already
  // exists.
  manager->mMovieShown = mNextMovieShown.load();
  return reinterpret_cast<TWindowManager*>(manager);
}

void TFakeWindowSystem::DeleteWindowManager(TWindowManager* manager) {
  TPlatform* platform = TPlatform::GetInstance();
  // "cleared" means that a platform exists and has already dropped its manager pointer. "-" covers
  // both a missing platform and a pointer that is still set.
  Record("wm.delete cursorthreads=" + std::to_string(TCursorThread::GetLiveCount()) +
         " pointer=" + (platform && !platform->GetWindowManager() ? "cleared" : "-"));
  // Must go through Fake: the object was allocated as a TFakeWindowManager, and deleting it as
  // another type would be undefined.
  delete Fake(manager);
}

void TFakeWindowSystem::InstallWindowScript(TWindowManager*) {
  Record("wm.script memorymax=" + ValueOf("memorymax") + " utf8modeinit=" + Presence("utf8modeinit") +
         " computerid=" + Presence("computerid"));
}

bool TFakeWindowSystem::SwapScriptFlag(TWindowManager* manager, bool value) {
  // The snapshot shows which settings, files and folders were already in place when the flag was
  // swapped.
  Record(std::string("wm.swapflag ") + (value ? "true" : "false") + " computerid=" + Presence("computerid") +
         " filesetting=" + ValueOf("fromfile") + " cursorfile=" + (FileExists("__systemcursor__.png") ? "set" : "absent") +
         " userdir=" + (gUserDataDir.IsEmpty() ? "absent" : "set") + " buildtag=" + Presence("buildtag"));
  bool previous = Fake(manager)->mScriptFlag;
  Fake(manager)->mScriptFlag = value;
  return previous;
}

bool TFakeWindowSystem::HasScreen(TWindowManager* manager) { return Fake(manager)->mHasScreen; }

void TFakeWindowSystem::CreateScreen(TWindowManager* manager, i32 w, i32 h) {
  Record("wm.screen " + std::to_string(w) + "x" + std::to_string(h));
  Fake(manager)->mHasScreen = true;
}

bool TFakeWindowSystem::IsMovieWindowShown(TWindowManager* manager) { return Fake(manager)->mMovieShown.load(); }

// --- display ---

bool TFakeDisplay::HasDisplayHandler() {
  {
    // mPasses is atomic, yet it is raised under the mutex so that WaitForPasses cannot miss the
    // notification between testing its condition and going to sleep.
    std::lock_guard<std::mutex> lock(mMutex);
    ++mPasses;
  }
  mPassed.notify_all();
  return mHasHandler.load();
}

i32 TFakeDisplay::DrawMouse() {
  ++mDraws;
  return mDrawnX.load();
}

// n is compared with the running total, not with passes since this call: to see two further
// passes, wait for mPasses + 2.
bool TFakeDisplay::WaitForPasses(i32 n) {
  std::unique_lock<std::mutex> lock(mMutex);
  // A generous bound only keeps a broken thread from hanging the suite.
  return mPassed.wait_for(lock, std::chrono::seconds(30), [&] { return mPasses.load() >= n; });
}

void TFakeDisplay::SetDisplay(i32 w, i32 h, bool fullScreen, bool) {
  Record("display.set " + std::to_string(w) + "x" + std::to_string(h) + (fullScreen ? " full" : " window"));
}

void TFakeDisplay::SetVSync(bool on) { Record(std::string("display.vsync ") + (on ? "on" : "off")); }

void TFakeDisplay::OnOutOfVideoMemory() { Record("display.outofvideomemory"); }

// --- renderer ---

void TFakeRenderer::RegisterJpeg2000Codecs() {
  Record(std::string("codecs.register platform=") + (TPlatform::GetInstance() ? "set" : "null"));
}

void TFakeRenderer::ClearJpeg2000Codecs() {
  // Logs what is still alive at the call: settings, mapped files, timer period depth and asset
  // manager.
  Record("codecs.clear settings=" + std::to_string(gSettings.size()) + " files=" + std::to_string(gFileMap.size()) +
         " period=" + std::to_string(QoTimeGetPeriodDepth()) + " assets=" + (GetAssetManager() ? "set" : "null"));
}

void TFakeRenderer::PushClipRect(const TRect& r) {
  Record("clip.push " + std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
         std::to_string(r.bottom));
}

void TFakeRenderer::DeleteVectorRasteriser(TQoMiniVecDraw*) { Record("vecdraw.delete"); }

// --- sound ---

TSoundManager* TFakeSound::CreateSoundManager() {
  Record("sound.create");
  // An int stands in for the opaque manager, so DeleteSoundManager has to cast back to int before
  // deleting.
  return reinterpret_cast<TSoundManager*>(new int(0));
}

bool TFakeSound::InitSoundManager(TSoundManager*, HWND window) {
  Record("sound.init");
  mWindow = window;
  return mInitResult;
}

void TFakeSound::DeleteSoundManager(TSoundManager* manager) {
  Record("sound.delete");
  delete reinterpret_cast<int*>(manager);
}

void TFakeSound::RegisterOggDataSource() {
  Record("ogg.register gamename=" + ValueOf("gamename") + " version=" + ValueOf("version"));
}

// --- host ---

TFakeHost::~TFakeHost() { delete mGameState; }

TGameState* TFakeHost::GetGameState() {
  const bool platform = TPlatform::GetInstance() != nullptr;
  Record(std::string("gamestate.get platform=") + (platform ? "set" : "null"));
  // The state is made on the first request that finds a platform. Without one the result is null,
  // unless a state was made earlier.
  if (!mGameState && platform) mGameState = new int(0);
  return reinterpret_cast<TGameState*>(mGameState);
}

void TFakeHost::DeleteGameState() {
  Record(std::string("gamestate.delete platform=") + (TPlatform::GetInstance() ? "set" : "null") +
         " existed=" + (mGameState ? "yes" : "no"));
  delete mGameState;
  // Clearing the pointer keeps the destructor from deleting the state twice and lets a later
  // GetGameState make a new one.
  mGameState = nullptr;
}

// --- fixture ---

void TShellTest::SetUp() {
  const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
  mGameFolder = ProcessTempRoot() + "/" + info->test_suite_name() + "." + info->name() + "/Game Folder/";
  std::error_code ignored;
  // Removes files left by an earlier run of the same test in this process.
  fs::remove_all(mGameFolder, ignored);
  fs::create_directories(mGameFolder + "assets");
  mExePath = mGameFolder + "Game.bin";
  WriteFile(mExePath, "");
  UseExecutable(mExePath);
  mSavedFolder = fs::current_path().string();
  SetWindowSystemSeam(&mWindows);
  SetDisplaySeam(&mDisplay);
  SetRendererSeam(&mRenderer);
  SetSoundSeam(&mSound);
  SetHostSeam(&mHost);
  TakeCalls();
}

void TShellTest::TearDown() {
  // Must come first: deleting the platform calls into the seams, so the fakes have to be installed
  // until it is done.
  DeletePlatform();
  SetWindowSystemSeam(nullptr);
  SetDisplaySeam(nullptr);
  SetRendererSeam(nullptr);
  SetSoundSeam(nullptr);
  SetHostSeam(nullptr);
  SetInstanceWindowRaiser(nullptr);
  QoProcessSetModuleFileName(nullptr);
  // The settings, file map, flags and clock reset from here on are global and would otherwise leak
  // into the next test.
  fs::current_path(mSavedFolder);
  gSettings.clear();
  ClearFileMap();
  gLegacyLineWrap = 0;
  gVostralMode = 0;
  SetLogFile(nullptr);
  QoTimeReset();
  // Drops the calls that the deletion above recorded.
  TakeCalls();
}

TPlatformData* TShellTest::NewData(const char* commandLine, bool allowMultiple) {
  return CreatePlatformData(nullptr, nullptr, commandLine, 1, allowMultiple);
}

TPlatform* TShellTest::NewPlatform(const char* commandLine) {
  // The old platform goes before the new one is built, because both would be reached through
  // TPlatform::GetInstance.
  DeletePlatform();
  mPlatform = new TPlatform(NewData(commandLine));
  return mPlatform;
}

void TShellTest::DeletePlatform() {
  delete mPlatform;
  // Nulling the pointer makes a repeated call harmless, such as the one in TearDown after a test
  // has deleted the platform itself.
  mPlatform = nullptr;
}

void TShellTest::WriteSettingsFile(const std::string& text) { WriteFile(mGameFolder + "assets/settings.xml", text); }

void TShellTest::UseExecutable(const std::string& path) { QoProcessSetModuleFileName(path.c_str()); }
