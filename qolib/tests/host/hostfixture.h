// The host integration's test fixture: the engine as a game links it (its own wiring,
// nothing installed by hand) over a game folder of this test, on manual time, with the
// silent sound device, and a recording game-state handler.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "win/host/gamestate.h"
#include "win/host/gamestatehandler.h"

class TPlatform;
class TSoundManager;

// The manual clock's start: far from 0, as a system's tick count is.
constexpr u32 kStartTicks = 1000000;

// Records what it is offered; answers as configured.
class TRecordingHandler : public TGameStateHandler {
 public:
  explicit TRecordingHandler(std::string name, std::vector<std::string>* log) : mName(std::move(name)), mLog(log) {}
  ~TRecordingHandler() override;
  bool SetState(const char* name, const char* value) override;
  const char* GetState(const char* name, const char* current) override;
  bool QueryRestartMode() override { return Answer("restart", mRestart); }
  bool QueryJumpToMenu() override { return Answer("menu", mMenu); }
  bool QueryMuteGame() override { return Answer("mute", mMute); }
  bool QueryPaused() override { return Answer("paused", mPaused); }

  std::string mTakes;      // the state name whose changes it takes
  std::string mReplaces;   // the state name whose reads it answers with mAnswer
  std::string mAnswer;
  bool mRestart = false, mMenu = false, mMute = false, mPaused = false;
  // Set at destruction: whether the game state singleton was still reachable.
  static bool sInstanceSeenAtDestruction;

 private:
  bool Answer(const char* what, bool value);
  std::string mName;
  std::vector<std::string>* mLog;
  std::string mText;
};

class THostTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A platform over the game folder with that command line; sound on the silent device
  // unless sound is false.
  TPlatform* NewPlatform(const char* commandLine = "", bool sound = true);
  void DeletePlatform();
  TGameState* State() { return TGameState::GetInstance(); }
  TSoundManager* Sound();
  // Runs script text in the window script.
  void RunScript(const std::string& code);
  // A global of the window script as text.
  std::string ScriptString(const char* name);
  void WriteFile(const std::string& path, const std::string& bytes);

  std::string mRoot;  // this test's folder
  std::string mGame;  // the game's folder: Game.bin and assets/
  std::string mSavedFolder;
  TPlatform* mPlatform = nullptr;
  std::vector<std::string> mLog;
};
