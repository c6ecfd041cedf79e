// Shared fixture of the shell tests: a private game folder with a stand-in executable
// path, recording fakes installed for every neighbouring subsystem, and a log of the
// calls they received (with a snapshot of the state each call saw).
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/base/tstr.h"
#include "win/shell/displayseam.h"
#include "win/shell/hostseam.h"
#include "win/shell/platform.h"
#include "win/shell/platformdata.h"
#include "win/shell/rendererseam.h"
#include "win/shell/soundseam.h"
#include "win/shell/windowsystemseam.h"

// The calls the fakes recorded, in order (GUI-thread calls only).
void Record(const std::string& entry);
std::vector<std::string> TakeCalls();
// "set" or "absent", and the value of a setting or "-".
std::string Presence(const char* setting);
std::string ValueOf(const char* setting);

// Writes a whole file by real path, creating its folders.
void WriteFile(const std::string& path, const std::string& bytes);
std::string ReadFile(const std::string& path);

// The private folder of this test process (lock, XDG folders and game folders inside).
const std::string& ProcessTempRoot();

struct TFakeWindowManager {
  bool mHasScreen = false;
  bool mScriptFlag = false;
  std::atomic<bool> mMovieShown{false};
};

class TFakeWindowSystem : public TWindowSystemSeam {
 public:
  TWindowManager* CreateWindowManager() override;
  void DeleteWindowManager(TWindowManager* manager) override;
  void InstallWindowScript(TWindowManager* manager) override;
  bool SwapScriptFlag(TWindowManager* manager, bool value) override;
  bool HasScreen(TWindowManager* manager) override;
  void CreateScreen(TWindowManager* manager, i32 w, i32 h) override;
  bool IsMovieWindowShown(TWindowManager* manager) override;

  static TFakeWindowManager* Fake(TWindowManager* manager) { return reinterpret_cast<TFakeWindowManager*>(manager); }
  bool mCreateManagers = true;
  std::atomic<bool> mNextMovieShown{false};
};

// Cursor-thread calls are counted, not recorded, so that they cannot interleave with the
// GUI thread's record.
class TFakeDisplay : public TDisplaySeam {
 public:
  bool HasDisplayHandler() override;
  bool IsDisplayReady() override { return mReady.load(); }
  i32 DrawMouse() override;
  void SetDisplay(i32 w, i32 h, bool fullScreen, bool hasExternalParent) override;
  void SetVSync(bool on) override;
  void OnOutOfVideoMemory() override;

  // Waits until the cursor thread has begun n passes; false when it never does.
  bool WaitForPasses(i32 n);

  std::atomic<bool> mHasHandler{true};
  std::atomic<bool> mReady{true};
  std::atomic<i32> mDrawnX{-1};
  std::atomic<i32> mPasses{0};
  std::atomic<i32> mDraws{0};

 private:
  std::mutex mMutex;
  std::condition_variable mPassed;
};

class TFakeRenderer : public TRendererSeam {
 public:
  void RegisterJpeg2000Codecs() override;
  void ClearJpeg2000Codecs() override;
  void PopClipRect() override { Record("clip.pop"); }
  void PushClipRect(const TRect& rect) override;
  void DestroyRenderer() override { Record("renderer.destroy"); }
  void DeleteVectorRasteriser(TQoMiniVecDraw* draw) override;
};

class TFakeSound : public TSoundSeam {
 public:
  TSoundManager* CreateSoundManager() override;
  bool InitSoundManager(TSoundManager* manager, HWND window) override;
  void DeleteSoundManager(TSoundManager* manager) override;
  void RegisterOggDataSource() override;

  bool mInitResult = true;
  HWND mWindow = nullptr;  // the window of the last initialisation
};

class TFakeHost : public THostSeam {
 public:
  ~TFakeHost() override;
  TGameState* GetGameState() override;
  void DeleteGameState() override;
  u32 GetPortalPausedTime() override { return mPausedTime.load(); }

  std::atomic<u32> mPausedTime{0};

 private:
  int* mGameState = nullptr;
};

// A task that records its deletion.
class TRecordingTask : public TTask {
 public:
  explicit TRecordingTask(std::string name) : mName(std::move(name)) {}
  ~TRecordingTask() override { Record(mName + ".deleted"); }
  bool Run() override { return true; }

 private:
  std::string mName;
};

class TShellTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A platform data over the stand-in executable path.
  TPlatformData* NewData(const char* commandLine = "", bool allowMultiple = true);
  // A platform over a new platform data; kept by the fixture.
  TPlatform* NewPlatform(const char* commandLine = "");
  void DeletePlatform();
  // The settings file the platform reads.
  void WriteSettingsFile(const std::string& text);
  // Points the stand-in executable path at another file.
  void UseExecutable(const std::string& path);

  std::string mGameFolder;  // with a trailing "/"
  std::string mExePath;
  std::string mSavedFolder;
  TFakeWindowSystem mWindows;
  TFakeDisplay mDisplay;
  TFakeRenderer mRenderer;
  TFakeSound mSound;
  TFakeHost mHost;
  TPlatform* mPlatform = nullptr;
};
