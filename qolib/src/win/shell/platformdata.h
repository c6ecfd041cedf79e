// TPlatformData: the process-side object behind TPlatform. Built first, before any window
// or engine service: it fixes the process environment (timer period, folders, version
// strings), enforces a single running instance, creates the window manager, the asset
// manager and the string table, and runs the cursor thread. Its fields are the facade's
// and the window layer's working state.
#pragma once

#include <memory>

#include "core/base/task.h"
#include "core/base/tmersennetwister.h"
#include "core/base/trect.h"
#include "core/base/tstr.h"
#include "platform/win32/processapi.h"
#include "win/shell/cursorthread.h"

class TAssetManager;
class TFontCache;
class TQoMiniVecDraw;
class TSoundManager;
class TStringTable;
class TTexture;
class TWindowManager;

// The entry point's command-line text, searched for options.
extern TStr gCommandLine;
// The executable folder + "assets/".
extern TStr gAssetsFolder;
// The engine window's class name, made from the instance name.
extern TStr gWindowClassName;

// The game name used when the executable's version resource names no product.
extern const char* const kDefaultGameName;  // "Marrowgate Application"

class TPlatformData {
 public:
  // Construction (see the .cpp). Unless allowMultiple, a second process of the same
  // executable raises the first one's window and ends with exit code 0 here.
  TPlatformData(HINSTANCE instance, HINSTANCE previous, const char* commandLine, i32 showCommand,
                bool allowMultiple);
  // Teardown. Services the facade has not already deleted go too.
  ~TPlatformData();
  TPlatformData(const TPlatformData&) = delete;
  TPlatformData& operator=(const TPlatformData&) = delete;

  TStr GetGameName() const { return mGameName; }
  TStr GetVersion() const { return mVersion; }
  // Milliseconds since construction less portal pauses; wraps modulo 2^32.
  u32 GetTime() const;
  // The three folders that "user:", "common:" and "desktop:" name.
  void SetDataFolders(TStr user, TStr common, TStr desktop);
  // Stops and joins the cursor thread; nothing when it is not running.
  void StopCursorThread();
  bool IsCursorThreadRunning() const { return mCursorThread.IsRunning(); }
  // The window sound cooperates with: the engine window, else a hidden window of its own
  // (made on first use, destroyed with the platform data); null when none can be made.
  HWND GetSoundWindow();

  i32 mShowCommand = 0;
  bool mEmbedded = false;
  bool mFixedClientSize = false;
  f32 mViewportScale = 1.0f;
  f32 mViewportScaleY = 1.0f;
  bool mCursorVisible = true;
  std::shared_ptr<TTexture> mCursorImage;
  i32 mCursorHotX = 0;
  i32 mCursorHotY = 0;
  bool mDisplayChangedPending = false;
  bool mVisible = true;
  bool mVisibilityChanged = false;
  bool mCloseRequested = false;
  bool mActive = true;
  bool mActivationChanged = false;
  bool mHidden = false;
  bool mRepaintPending = false;
  TStr mAssetsFolder;      // mExeFolder + "assets/"
  TStr mExeFolder;         // with its trailing separator
  TStr mExePath;
  TStr mUserDataFolder;    // the executable folder until the game entry sets them
  TStr mCommonDataFolder;
  TStr mDesktopFolder;
  TStr mSystemFolder;
  TStr mStartupFolder;     // the current folder at start, short form
  u32 mStartTime = 0;
  u32 mTimeBase = 0;
  bool mMouseActivated = false;
  u32 mMouseActivateTime = 0;
  bool mHoverTracking = false;
  bool mMouseLeftPending = false;
  bool mLeaveTracking = false;
  u32 mAppValue = 0;
  TQoMiniVecDraw* mVecDraw = nullptr;
  // Read by the cursor thread: written only before it starts and after it is stopped.
  TWindowManager* mWindowManager = nullptr;
  TAssetManager* mAssetManager = nullptr;
  TSoundManager* mSoundManager = nullptr;
  TStringTable* mStringTable = nullptr;
  i32 mMouseMode = 0;
  TPoint mMouseCentre;
  TPoint mMouseCentreScaled;
  TPoint mMouseLast;
  TMersenneTwister mRandom;
  TTaskList mTasks;
  HINSTANCE mInstance = nullptr;
  std::shared_ptr<TTexture> mSystemCursor;
  TStr mGameName;
  TStr mVersion;
  TStr mInternalName;
  bool mUtf8Mode = false;
  HANDLE mMutex = nullptr;
  HWND mWindow = nullptr;

 private:
  void TakeSingleInstance(const TStr& instanceName);
  void ReadVersionResource();
  // One pass of the cursor thread: true when a cursor was drawn.
  bool DrawCursorPass();

  void DestroySoundWindow();  // soundwindow.cpp

  TCursorThread mCursorThread;
  HWND mSoundWindow = nullptr;
  // The fonts of this platform's games: a remount never serves another game's font.
  std::unique_ptr<TFontCache> mFontCache;
};

// Seeds the runtime library's generator from the clock, then builds the platform data;
// null when it cannot be allocated. The editor passes allowMultiple = false.
TPlatformData* CreatePlatformData(HINSTANCE instance, HINSTANCE previous, const char* commandLine,
                                  i32 showCommand, bool allowMultiple);
