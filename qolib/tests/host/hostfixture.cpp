/*
 * Gives each test a private folder tree and at most one platform that runs on it. SetUp() points
 * the environment, the sound backend and the clock at test values, and NewPlatform() builds on
 * these, so it must come later. TearDown() deletes the platform before it takes the clock and the
 * folder away. The recording handlers write to a log they do not own. It must outlive them, which
 * the fixture's mLog does.
 */
#include "hostfixture.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "core/window/windowmanager.h"
#include "core/window/windowscript.h"
#include "platform/dsound/dsound_test_config.h"
#include "platform/win32/processapi_test_config.h"
#include "platform/win32/timeapi_test_config.h"
#include "win/shell/platform.h"
#include "win/shell/platformdata.h"
#include "win/sound/soundmanager.h"
#include "testfolder.h"

namespace fs = std::filesystem;

bool TRecordingHandler::sInstanceSeenAtDestruction = false;

TRecordingHandler::~TRecordingHandler() {
  sInstanceSeenAtDestruction = TGameState::GetInstance() != nullptr;
  if (mLog) mLog->push_back(mName + " deleted");
}

bool TRecordingHandler::SetState(const char* name, const char* value) {
  if (mLog) mLog->push_back(mName + " set " + name + "=" + value);
  // An mTakes left empty matches only a state whose name is empty.
  return mTakes == name;
}

const char* TRecordingHandler::GetState(const char* name, const char* current) {
  if (mLog) mLog->push_back(mName + " get " + name + "=" + current);
  if (mReplaces != name) return current;
  // The answer is copied into a member because the caller gets a bare pointer. It stays valid when
  // mAnswer changes, until the next read that is answered here.
  mText = mAnswer;
  return mText.c_str();
}

bool TRecordingHandler::Answer(const char* what, bool value) {
  if (mLog) mLog->push_back(mName + " " + what);
  return value;
}

void THostTest::SetUp() {
  mRoot = MakeTestFolder().string() + "/";
  for (const char* sub : {"data", "common", "desktop", "config", "lock"}) fs::create_directories(mRoot + sub);
  setenv("XDG_DATA_HOME", (mRoot + "data").c_str(), 1);
  setenv("XDG_DATA_DIRS", (mRoot + "common").c_str(), 1);
  setenv("XDG_DESKTOP_DIR", (mRoot + "desktop").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (mRoot + "config").c_str(), 1);
  setenv("QO_LOCK_DIR", (mRoot + "lock").c_str(), 1);
  mGame = mRoot + "game/";
  fs::create_directories(mGame + "assets");
  WriteFile(mGame + "Game.bin", "");
  // Kept so that TearDown() can go back, as a current folder inside mRoot would be deleted under
  // the process.
  mSavedFolder = fs::current_path().string();
  QoDsSetBackend("null");
  QoTimeSetManual(true, kStartTicks);
}

void THostTest::TearDown() {
  DeletePlatform();
  QoTimeReset();
  QoProcessSetModuleFileName(nullptr);
  fs::current_path(mSavedFolder);
  // With an error code a failed removal does not throw, so leftover files cannot fail a test.
  std::error_code ignored;
  fs::remove_all(mRoot, ignored);
}

TPlatform* THostTest::NewPlatform(const char* commandLine, bool sound) {
  // The old platform must be gone before a new one is made, since the game state is a single
  // instance tied to its platform.
  DeletePlatform();
  QoProcessSetModuleFileName((mGame + "Game.bin").c_str());
  mPlatform = new TPlatform(CreatePlatformData(nullptr, nullptr, commandLine, 1, true));
  if (sound) mPlatform->StartSound();
  return mPlatform;
}

void THostTest::DeletePlatform() {
  delete mPlatform;
  // Clearing the pointer lets a test delete the platform itself and TearDown() call this again.
  mPlatform = nullptr;
}

TSoundManager* THostTest::Sound() { return mPlatform ? mPlatform->GetSoundManager() : nullptr; }

void THostTest::RunScript(const std::string& code) {
  TWindowManager* manager = TWindowManager::GetInstance();
  // A failed ASSERT leaves only this helper. The calling test goes on, with the failure recorded.
  ASSERT_TRUE(manager && manager->GetScript()) << "the platform has its window script";
  manager->GetScript()->DoLuaString(TStr(code.c_str()));
}

std::string THostTest::ScriptString(const char* name) {
  TWindowManager* manager = TWindowManager::GetInstance();
  // A text of its own, so that a missing script is not mistaken for an empty global.
  if (!manager || !manager->GetScript()) return "<no script>";
  return manager->GetScript()->GetString(name).CStr();
}

void THostTest::WriteFile(const std::string& path, const std::string& bytes) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}
