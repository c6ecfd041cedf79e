// The game's data folders and its working folder, set up by the game entry point.
#include <vector>

#include "core/base/log.h"
#include "core/files/folders.h"
#include "platform/win32/processapi.h"
#include "win/shell/commandline.h"
#include "win/shell/platformdata.h"

namespace {

// A folder from one of the folder functions (0: fits, n > 0: the length needed, else
// failure), read into a buffer that grows until it fits.
template <class TRead>
bool ReadFolder(TRead read, TStr* out) {
  std::vector<char> buffer(260);
  for (int attempt = 0; attempt < 4; ++attempt) {
    const i32 result = read(buffer.data(), static_cast<i32>(buffer.size()));
    if (result == 0) {
      *out = buffer.data();
      return true;
    }
    if (result < 0) return false;
    buffer.resize(static_cast<size_t>(result) + 1);
  }
  return false;
}

TStr WithoutTrailingSeparator(TStr folder) {
  const i32 n = folder.Length();
  if (n > 1 && (folder.CharAt(n - 1) == '\\' || folder.CharAt(n - 1) == '/')) folder.Erase(n - 1);
  return folder;
}

}  // namespace

void TPlatformData::SetupDataFolders(TStr gameName) {
  // Embedded in a page (outside host-window mode) the game keeps its own folder.
  if (!(mEmbedded && !IsHostWindowMode())) {
    const char* app = gameName.CStr();
    TStr user;
    if (ReadFolder([app](char* out, i32 size) { return GetPublisherDataFolder(false, app, out, size); }, &user))
      mUserDataFolder = user;
    TStr common;
    mCommonDataFolder =
        ReadFolder([app](char* out, i32 size) { return GetPublisherDataFolder(true, app, out, size); }, &common)
            ? common
            : mUserDataFolder;
    TStr desktop;
    mDesktopFolder = ReadFolder([](char* out, i32 size) { return GetDesktopFolder(out, size); }, &desktop)
                         ? desktop
                         : mUserDataFolder;
  }
  mUserDataFolder = WithoutTrailingSeparator(mUserDataFolder);
  mCommonDataFolder = WithoutTrailingSeparator(mCommonDataFolder);

  TStr folder;
  if (ParseWorkingFolderOption(gCommandLine, &folder)) {
    LogPrintf("Switching current directory to: %s", folder.CStr());
    if (!SetCurrentDirectoryA(folder.CStr())) LogPrintf("Could not make %s the current folder", folder.CStr());
  }
}
