/*
 * Brings the engine's services up over a TPlatformData, gives access to them and takes them down
 * again. The constructor publishes the object first, then sets up settings, clock, file system,
 * string tables, sound decoding and game state, each step relying on those before it. The
 * destructor ends the cursor thread before it deletes what that thread reads, and deletes the
 * platform data only after the engine clock has let go of it. Setting writes come back through
 * OnSettingChanged, even during construction.
 */
#include "win/shell/platform.h"

#include <cstdlib>
#include <cstring>

#include "core/base/computerid.h"
#include "core/base/guid.h"
#include "core/base/log.h"
#include "core/files/asset.h"
#include "core/files/filemap.h"
#include "core/files/filesystemstart.h"
#include "core/files/stringtable.h"
#include "core/files/txmlnode.h"
#include "platform/win32/timeapi.h"
#include "win/shell/displayseam.h"
#include "win/shell/hostseam.h"
#include "win/shell/platformdata.h"
#include "win/shell/platformtime.h"
#include "win/shell/rendererseam.h"
#include "win/shell/settingnames.h"
#include "win/shell/settings.h"
#include "win/shell/soundseam.h"
#include "win/shell/systemcursor.h"
#include "win/shell/windowsystemseam.h"
#include "platform/win32/winuser.h"

TPlatform* gPlatform = nullptr;

namespace {
const char kSettingsFile[] = "::assets/settings.xml";
}  // namespace

TPlatform* TPlatform::GetInstance() { return gPlatform; }

TPlatform::TPlatform(TPlatformData* data) {
  GetRendererSeam().RegisterJpeg2000Codecs();
  // From here on setting writes reach OnSettingChanged, which must cope without mData.
  gPlatform = this;
  // With gPlatform already set, this write arrives in OnSettingChanged, which passes
  // "__MEMORYMAX__=100000000" to SetLogFile.
  SetSetting("memorymax", "100000000");
  SetSetting("texturememorymax", "100000000");
  if (gCommandLine.Find("--stringtest") >= 0) SetSetting("stringtest", "1");
  // Copied before ReadSettingsFile runs, so it keeps the mode as it stood at start, whatever is
  // set later.
  SetSetting("utf8modeinit", GetSetting(kSettingUtf8Mode, TStr()));

  // From here on a "viewportscale" write takes effect, including one from the settings file;
  // earlier ones fail the null check in OnSettingChanged.
  mData = data;
  InstallPlatformTime(mData);
  SeedRandom();
  if (mData->mWindowManager) GetWindowSystemSeam().InstallWindowScript(mData->mWindowManager);
  SetSetting(kSettingComputerId, GetComputerId());
  ReadSettingsFile();
  // Gives "user:" and "common:" their folders before AddStringFiles searches them below.
  mData->SetDataFolders(mData->mUserDataFolder, mData->mCommonDataFolder, mData->mDesktopFolder);
  if (IsEnabled(kSettingVostral)) gVostralMode = 1;

  SetFileSystemStartHook(&TPlatform::EnsureSystemCursorFile);
  InitFileSystem();
  // Load is the left operand, so the strings are read even without a window manager; only the flag
  // swap needs both.
  if (mData->mStringTable->Load("strings.xml") && mData->mWindowManager)
    GetWindowSystemSeam().SwapScriptFlag(mData->mWindowManager, true);
  AddStringFiles("user:");
  AddStringFiles("common:");

  // These writes follow ReadSettingsFile, so the values held in the platform data replace earlier
  // ones of the same names.
  SetSetting(kSettingBuildTag, mData->mInternalName);
  LogPrintf("%s, version %s.", mData->mGameName.CStr(), mData->mVersion.CStr());
  SetSetting(kSettingGameName, mData->mGameName);
  SetSetting(kSettingVersion, mData->mVersion);
  GetSoundSeam().RegisterOggDataSource();
  GetHostSeam().GetGameState();
}

TPlatform::~TPlatform() {
  // The cursor thread reads the window manager and the display: it ends before either goes.
  mData->StopCursorThread();

  if (TWindowManager* manager = mData->mWindowManager) {
    // The field is cleared before the delete, so code that runs during it gets null from
    // GetWindowManager instead of a half-destroyed object. The sound manager and the rasteriser
    // below go the same way.
    mData->mWindowManager = nullptr;
    GetWindowSystemSeam().DeleteWindowManager(manager);
  }
  mData->mTasks.Clear();
  if (TSoundManager* sound = mData->mSoundManager) {
    mData->mSoundManager = nullptr;
    GetSoundSeam().DeleteSoundManager(sound);
  }
  if (TQoMiniVecDraw* draw = mData->mVecDraw) {
    mData->mVecDraw = nullptr;
    GetRendererSeam().DeleteVectorRasteriser(draw);
  }
  GetRendererSeam().DestroyRenderer();

  // GetInstance returns null from here on, so the game state is deleted without a platform to
  // reach.
  gPlatform = nullptr;
  GetHostSeam().DeleteGameState();
  delete mData->mStringTable;
  mData->mStringTable = nullptr;
  // The member function is compared with the global one: the global registration is dropped only
  // if it still names this platform's manager.
  if (GetAssetManager() == ::GetAssetManager()) SetAssetManager(nullptr);
  delete mData->mAssetManager;
  mData->mAssetManager = nullptr;

  // The engine clock reads its time through mData, so it must be detached before the delete.
  InstallPlatformTime(nullptr);
  delete mData;
  mData = nullptr;

  gSettings.clear();
  ClearFileMap();
  SetFileSystemStartHook(nullptr);
  GetRendererSeam().ClearJpeg2000Codecs();
  // mTasks goes last, with the object.
}

// Fills the four-word key from std::rand, which CreatePlatformData has seeded from the clock.
void TPlatform::SeedRandom() {
  u32 key[4];
  for (u32& word : key) {
    const u32 r1 = static_cast<u32>(std::rand());
    const u32 r2 = static_cast<u32>(std::rand());
    const u32 r3 = static_cast<u32>(std::rand());
    // Unsigned arithmetic wraps on overflow. With r1 = 2, r2 = 3 and r3 = 17 the word is 2 * 8 * 3
    // + 2 = 50.
    word = r1 * 8u * r2 + (r3 >> 3);
  }
  mData->mRandom.SeedByArray(key, 4);
}

void TPlatform::ReadSettingsFile() {
  TXmlNode root;
  if (!root.LoadFile(kSettingsFile)) {
    // A missing file is normal and stays silent; only one that exists but fails to load is logged.
    if (FileExists(kSettingsFile)) LogPrintf("%s could not be read: none of its settings were applied", kSettingsFile);
    return;
  }
  ApplySettingsDocument(root);
}

void TPlatform::AddStringFiles(const char* prefix) {
  const i32 prefixLength = static_cast<i32>(std::strlen(prefix));
  TStr name;
  while (FindNextVirtualFile(prefix, &name, false)) {
    const TStr file = name.Substr(prefixLength);
    // The prefix is cut off for the test only. "user:strings_de.xml" is tested as
    // "strings_de.xml", passes both checks and is added under its full name.
    if (file.Substr(0, 6) == TStr("string") && file.Find(".xml") >= 0) mData->mStringTable->AddFile(name);
  }
}

// Names other than these three are ignored. A vsync value of 0 turns it off and another number
// turns it on; "viewportscale" changes mViewportScale but not mViewportScaleY.
void TPlatform::OnSettingChanged(const TStr& name, const TStr& value) {
  if (name == TStr("memorymax")) {
    SetLogFile(TStr::Format("__MEMORYMAX__=%d", value.ToInt()).CStr());
  } else if (name == TStr(kSettingVSync)) {
    GetDisplaySeam().SetVSync(value.ToInt() != 0);
  } else if (name == TStr("viewportscale") && mData) {
    mData->mViewportScale = value.ToFloat();
  }
}

u32 TPlatform::GetTime() const { return mData->GetTime(); }

// The :: selects the Win32 function; without it the method would call itself. GenerateGuid and
// EnsureSystemCursorFile below need it for the same reason.
void TPlatform::Sleep(u32 ms) { ::Sleep(ms); }

TStringTable* TPlatform::GetStringTable() const { return mData->mStringTable; }

TAssetManager* TPlatform::GetAssetManager() const { return mData->mAssetManager; }

TWindowManager* TPlatform::GetWindowManager() const { return mData->mWindowManager; }

bool TPlatform::StartSound() {
  if (!mData->mSoundManager) mData->mSoundManager = GetSoundSeam().CreateSoundManager();
  // A manager whose initialisation fails is kept, so a later call tries again on the same object.
  // Without a manager the sound window is not requested.
  return mData->mSoundManager && GetSoundSeam().InitSoundManager(mData->mSoundManager, mData->GetSoundWindow());
}

TSoundManager* TPlatform::GetSoundManager() const { return mData->mSoundManager; }

void TPlatform::OnOutOfVideoMemory() { GetDisplaySeam().OnOutOfVideoMemory(); }

void TPlatform::AddTask(TTask* task) { mData->mTasks.Add(task); }

bool TPlatform::RemoveTask(TTask* task) { return mData->mTasks.Remove(task); }

TTaskList* TPlatform::GetTaskList() const { return &mData->mTasks; }

void TPlatform::AddOwnTask(TTask* task) { mTasks.Add(task); }

bool TPlatform::RemoveOwnTask(TTask* task) { return mTasks.Remove(task); }

void TPlatform::SetAppValue(u32 value) { mData->mAppValue = value; }

u32 TPlatform::GetAppValue() const { return mData->mAppValue; }

u32 TPlatform::Random() { return mData->mRandom.Next(); }

void TPlatform::GenerateGuid(u32 out[4]) { ::GenerateGuid(out); }

void TPlatform::SetDisplayMode(i32 w, i32 h, bool fullScreen) {
  TWindowSystemSeam& windows = GetWindowSystemSeam();
  // Only a missing screen is created here, at the size of that call; later calls leave it to the
  // mode change below.
  if (TWindowManager* manager = mData->mWindowManager; manager && !windows.HasScreen(manager))
    windows.CreateScreen(manager, w, h);
  SetPlatformDisplayMode(w, h, fullScreen);
  // Pop and push together replace the top clip rectangle, so repeated mode changes do not pile up
  // entries.
  GetRendererSeam().PopClipRect();
  GetRendererSeam().PushClipRect(TRect(0, 0, w, h));
}

void TPlatform::SetPlatformDisplayMode(i32 w, i32 h, bool fullScreen) { mData->SetDisplayMode(w, h, fullScreen); }

void TPlatform::SetLegacyLineWrap() { gLegacyLineWrap = 1; }

// The constructor can only switch this global on, from the setting; this method can also switch it
// off.
void TPlatform::SetVostralMode(bool on) { gVostralMode = on ? 1 : 0; }

void TPlatform::EnsureSystemCursorFile() { ::EnsureSystemCursorFile(); }

