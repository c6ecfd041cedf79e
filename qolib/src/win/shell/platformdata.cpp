/*
 * Sets up and tears down the process-side state behind the facade. The constructor carries values
 * forward: the executable path gives the folder, the instance name and the assets folder, and the
 * window class name must exist before the single-instance check looks for a window by it. The
 * cursor thread starts last because it reads the window manager. The destructor stops that thread
 * before destroying the window and deletes whatever services the facade has left.
 */
#include "win/shell/platformdata.h"

#include <cstdlib>
#include <new>

#include "core/base/log.h"
#include "core/files/asset.h"
#include "core/files/filemap.h"
#include "core/files/stringtable.h"
#include "core/files/utf16.h"
#include "core/text/fontcache.h"
#include "platform/win32/handleapi.h"
#include "platform/win32/synchapi.h"
#include "platform/win32/timeapi.h"
#include "win/shell/displayseam.h"
#include "win/shell/hostseam.h"
#include "win/shell/instancename.h"
#include "win/shell/instancewindowseam.h"
#include "win/shell/processfolders.h"
#include "win/shell/rendererseam.h"
#include "win/shell/settingnames.h"
#include "win/shell/settings.h"
#include "win/shell/soundseam.h"
#include "win/shell/versioninfo.h"
#include "win/shell/windowsystemseam.h"

TStr gCommandLine;
TStr gAssetsFolder;
TStr gWindowClassName;

const char* const kDefaultGameName = "Marrowgate Application";

TPlatformData* CreatePlatformData(HINSTANCE instance, HINSTANCE previous, const char* commandLine,
                                  i32 showCommand, bool allowMultiple) {
  // The seed stays below 104729: a clock of 100 gives 862700 % 104729 = 24868.
  // TPlatform::SeedRandom later draws from this generator.
  std::srand((timeGetTime() * 8627u) % 104729u);
  // The nothrow form gives null only when the object's own memory cannot be had; plain new inside
  // the constructor still throws.
  return new (std::nothrow) TPlatformData(instance, previous, commandLine, showCommand, allowMultiple);
}

TPlatformData::TPlatformData(HINSTANCE instance, HINSTANCE, const char* commandLine, i32 showCommand,
                             bool allowMultiple)
    : mShowCommand(showCommand), mInstance(instance) {
  mUtf8Mode = IsEnabled(kSettingUtf8Mode);
  // Asks for a 1 ms timer resolution; the destructor's timeEndPeriod(1) must match it.
  timeBeginPeriod(1);
  gCommandLine = commandLine;
  mMouseMode = 0;

  mWindowManager = GetWindowSystemSeam().CreateWindowManager();
  mAssetManager = new TAssetManager;
  SetAssetManager(mAssetManager);
  mStringTable = new TStringTable;
  mFontCache = std::make_unique<TFontCache>();
  SetFontCache(mFontCache.get());

  mSystemFolder = GetSystemFolder();
  mExePath = GetExecutablePath();
  mExeFolder = FolderOfPath(mExePath);
  // Has to be read before SetCurrentDirectoryA changes the current folder.
  mStartupFolder = ShortenPath(GetCurrentFolder());
  if (!mExeFolder.IsEmpty() && !SetCurrentDirectoryA(mExeFolder.CStr()))
    LogPrintf("Could not make %s the current folder", mExeFolder.CStr());

  // Built from the short form, so a long and a short spelling of the same path lead to one
  // instance name.
  const TStr instanceName = MakeInstanceName(ShortenPath(mExePath));
  gWindowClassName = MakeWindowClassName(instanceName);
  if (!allowMultiple) TakeSingleInstance(instanceName);

  mAssetsFolder = mExeFolder + "assets/";
  gAssetsFolder = mAssetsFolder;
  mStartTime = timeGetTime();
  mTimeBase = 0;
  mUserDataFolder = mExeFolder;
  mCommonDataFolder = mExeFolder;
  mDesktopFolder = mExeFolder;
  ReadVersionResource();

  // Time-critical priority needs privileges a game does not have here; the thread runs at
  // normal priority and only ever waits on its own wake-up.
  mCursorThread.Start([this] { return DrawCursorPass(); });
}

void TPlatformData::TakeSingleInstance(const TStr& instanceName) {
  // Cleared so that an old ERROR_ALREADY_EXISTS cannot be taken for the result of CreateMutexA.
  SetLastError(ERROR_SUCCESS);
  mMutex = CreateMutexA(nullptr, TRUE, MakeInstanceMutexName(instanceName).CStr());
  // A failed creation does not stop the game; it runs on without the single-instance check.
  if (!mMutex) {
    LogPrintf("The single-instance mutex could not be created (error %u)", GetLastError());
    return;
  }
  // The handle is valid whether the mutex is new or was already there, so only the error code
  // tells them apart, and it must be read before another API call changes it.
  if (GetLastError() != ERROR_ALREADY_EXISTS) return;
  RaiseInstanceWindow(gWindowClassName);
  // The process ends inside the constructor, so ~TPlatformData does not run; the system closes the
  // mutex handle.
  ExitProcess(0);
}

void TPlatformData::ReadVersionResource() {
  TVersionInfo info;
  if (ReadVersionInfo(mExePath, &info)) {
    mVersion = info.mVersion;
    // A game name already in the settings wins over the product name, and the default below
    // applies only while the name is still empty.
    if (!info.mProductName.IsEmpty()) mGameName = GetSetting(kSettingGameName, info.mProductName);
    mInternalName = info.mInternalName;
  }
  if (mGameName.IsEmpty()) mGameName = GetSetting(kSettingGameName, kDefaultGameName);
}

// Runs on the cursor thread. The manager is tested for null before IsMovieWindowShown receives it,
// and a DrawMouse result of -1 counts as nothing drawn.
bool TPlatformData::DrawCursorPass() {
  TDisplaySeam& display = GetDisplaySeam();
  TWindowManager* manager = mWindowManager;
  if (!display.HasDisplayHandler() || !manager || GetWindowSystemSeam().IsMovieWindowShown(manager)) return false;
  if (!display.IsDisplayReady()) return false;
  return display.DrawMouse() != -1;
}

void TPlatformData::StopCursorThread() { mCursorThread.Stop(); }

TPlatformData::~TPlatformData() {
  timeEndPeriod(1);
  mSystemCursor.reset();
  mCursorImage.reset();
  StopCursorThread();
  // Once the last handle is closed the named mutex is gone, and a new process can start as the
  // first instance.
  if (mMutex) CloseHandle(mMutex);
  mMutex = nullptr;
  DestroyMainWindow();
  Utf8ToUtf16(TStr());

  // Normally the facade's teardown has deleted these already.
  if (mWindowManager) {
    TWindowManager* manager = mWindowManager;
    mWindowManager = nullptr;
    GetWindowSystemSeam().DeleteWindowManager(manager);
  }
  if (mSoundManager) {
    TSoundManager* manager = mSoundManager;
    mSoundManager = nullptr;
    GetSoundSeam().DeleteSoundManager(manager);
  }
  if (mVecDraw) GetRendererSeam().DeleteVectorRasteriser(mVecDraw);
  mVecDraw = nullptr;
  delete mStringTable;
  mStringTable = nullptr;
  if (mAssetManager && GetAssetManager() == mAssetManager) SetAssetManager(nullptr);
  delete mAssetManager;
  mAssetManager = nullptr;
  // Comes after the sound manager's deletion, since StartSound may have initialised sound with
  // this window.
  DestroySoundWindow();
  if (&GetFontCache() == mFontCache.get()) SetFontCache(nullptr);
  mFontCache.reset();
}

u32 TPlatformData::GetTime() const {
  // Unsigned wrapping keeps the difference right across a clock rollover: a start of 4294967000
  // and a clock of 704 give 1000 ms, before the time base and portal pauses count.
  return timeGetTime() + (mTimeBase - mStartTime) - GetHostSeam().GetPortalPausedTime();
}

void TPlatformData::SetDataFolders(TStr user, TStr common, TStr desktop) {
  // The file name space puts its own separator between a folder and a name.
  auto withoutTrailingSeparator = [](TStr folder) {
    const i32 n = folder.Length();
    // Cuts one trailing separator, so "C:/Game/" becomes "C:/Game"; the length test keeps a lone
    // "/" from becoming empty.
    if (n > 1 && (folder.CharAt(n - 1) == '/' || folder.CharAt(n - 1) == '\\')) folder.Erase(n - 1);
    return folder;
  };
  gUserDataDir = withoutTrailingSeparator(user);
  gCommonDataDir = withoutTrailingSeparator(common);
  gDesktopDir = withoutTrailingSeparator(desktop);
}
