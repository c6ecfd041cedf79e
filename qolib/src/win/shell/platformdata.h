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
#include "platform/win32/wintypes.h"
#include "win/shell/cursorthread.h"

struct MSG;
struct TInputEvent;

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

  // --- the engine window (mainwindow.cpp) ---
  // Registers the window class and creates the game's window; a lost external parent
  // ends the process with exit code -1.
  void CreateMainWindow();
  // Destroys the window unless it is the external parent; the teardown calls it.
  void DestroyMainWindow();
  // The window procedure's reactions: the window was minimised or restored, the
  // application (de)activated.
  void SetVisible(bool visible);
  void SetActive(bool active);

  // --- the event poll (eventpoll.cpp): one pass, which always writes the event ---
  void PollEvent(TInputEvent* event);

  // --- window operations (windowops.cpp) ---
  void SetDisplayMode(i32 w, i32 h, bool fullScreen);
  // Writes the viewport scale; returns whether the game is embedded.
  bool GetViewportScale(f32* scale) const;
  void SetViewportScale(f32 scale) { mViewportScale = scale; }
  bool IsDisplayChangedPending() const { return mDisplayChangedPending; }
  // A null image is the built-in system cursor. direct: hand the image on at once
  // without remembering it.
  void SetCursorImage(std::shared_ptr<TTexture> image, i32 hotX, i32 hotY, bool direct);
  void ShowCursor(bool show);
  // p in game pixels from the window's client origin.
  void SetCursorPos(const TPoint* p);
  // Mode 1 (relative mouse) centres the cursor on the screen window; the facade calls
  // this only when the mode changes.
  void SetMouseMode(i32 mode);
  bool IsForeground() const;
  void SetForeground();
  bool IsFullScreen();
  void GetScreenMode(i32* w, i32* h, bool* fullScreen);
  bool SetFullScreen(bool fullScreen);
  bool SetClipboardText(const TStr& text);
  TStr GetClipboardText() const;
  void SetWindowTitle(const char* title);
  void OpenUrl(const char* url);
  // The display exists and its last present has finished.
  bool IsDisplayUsable();
  // The command line holds "-pq=": the window is a child of a host program's window.
  static bool IsHostWindowMode();
  // Sends a message to the host window; 0 without one.
  LRESULT SendToHost(UINT message, WPARAM wParam, LPARAM lParam);

  // --- game start (datafolders.cpp) ---
  // The user, common and desktop folders of the game, and "-wd=".
  void SetupDataFolders(TStr gameName);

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
  HWND mExternalWindowParent = nullptr;
  HWND mHostWindow = nullptr;         // the window's parent at creation
  bool mHostFullScreen = false;       // the full-screen state last sent to the host
  bool mHiddenDeactivated = false;    // moving out of sight turned activation off
  u16 mHighSurrogate = 0;             // a typed high surrogate waiting for its low half

 private:
  void TakeSingleInstance(const TStr& instanceName);
  void ReadVersionResource();
  // One pass of the cursor thread: true when a cursor was drawn.
  bool DrawCursorPass();
  // The event poll's steps (eventpoll.cpp).
  bool TakePendingNotice(TInputEvent* event);
  void TranslateMessageToEvent(const MSG& msg, TInputEvent* event);
  void TranslateMouseButton(const MSG& msg, TInputEvent* event);
  void TranslateKeyDown(const MSG& msg, TInputEvent* event);
  void TranslateCharacter(const MSG& msg, TInputEvent* event);
  void TranslateAltKey(const MSG& msg, TInputEvent* event);
  bool SwallowsClick();
  TPoint MousePosition(const MSG& msg);
  void TrackMouse();
  void KeepOnTop();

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
