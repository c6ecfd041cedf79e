/*
 * Loads a handler library from the game's assets folder and forwards game-state calls to the
 * handler it makes. HandlerLibraryPath first turns the engine name into an absolute path, or
 * refuses it; Load then looks up both exports and creates the handler. Module, exports and handler
 * stay in TDllGameStateData until the destructor gives them back. While there is no handler, the
 * calls give neutral answers.
 */
#include "win/host/dllgamestate.h"

#include <filesystem>
#include <string>
#include <system_error>

#include "core/files/filemap.h"
#include "core/files/folders.h"
#include "platform/win32/libloaderapi.h"
#include "win/shell/platformdata.h"

namespace fs = std::filesystem;

struct TDllGameStateData {
  HMODULE mModule = nullptr;
  TCreateHandlerFunction mCreateHandler = nullptr;
  TDestroyHandlerFunction mDestroyHandler = nullptr;
  TGameStateHandler* mHandler = nullptr;
};

namespace {

bool StartsWithAlias(TStr name) {
  // The lower-cased copy makes the prefix test ignore case: "User:x.dll" becomes "user:x.dll",
  // whose first five characters match "user:".
  name.ToLower();
  for (const char* alias : {"user:", "common:", "desktop:", "::"})
    if (name.Substr(0, static_cast<i32>(std::char_traits<char>::length(alias))) == alias) return true;
  return false;
}

// Both folders with symbolic links resolved; false when either cannot be resolved.
bool SameFolder(const fs::path& a, const fs::path& b) {
  std::error_code error;
  // With an error argument, canonical reports a missing or unreadable folder there instead of
  // throwing.
  const fs::path ca = fs::canonical(a, error);
  if (error) return false;
  const fs::path cb = fs::canonical(b, error);
  return !error && ca == cb;
}

}  // namespace

// path is written only when every check has passed; on false it keeps its old value.
bool HandlerLibraryPath(const TStr& name, TStr* path) {
  // Code is loaded only from where the game was installed, never from data folders.
  if (StartsWithAlias(name) || gAssetsFolder.IsEmpty()) return false;
  const TStr spec = ResolvePath(name, true);
  if (spec.IsEmpty() || spec.CharAt(0) == '@' || spec.CharAt(0) == '&') return false;
  const TStr full = GetFullPath(spec.CStr());
  if (full.IsEmpty()) return false;
  if (!IsRegularFileNotLink(full)) return false;
  // The parent must be the assets folder itself, so a library in a subfolder is refused as well.
  if (!SameFolder(fs::path(full.CStr()).parent_path(), fs::path(gAssetsFolder.CStr()))) return false;
  *path = full;
  return true;
}

TDllGameState::TDllGameState() : mData(new TDllGameStateData) {}

TDllGameState::~TDllGameState() {
  // The handler must go before the module: its code and the destroy function live in the library,
  // and calling either after FreeLibrary would run unmapped code.
  if (mData->mHandler && mData->mDestroyHandler) {
    mData->mDestroyHandler(mData->mHandler);
    mData->mHandler = nullptr;
  }
  if (mData->mModule) {
    FreeLibrary(mData->mModule);
    mData->mModule = nullptr;
    mData->mCreateHandler = nullptr;
    mData->mDestroyHandler = nullptr;
  }
  delete mData;
}

bool TDllGameState::Load(TStr name) {
  TStr path;
  if (!HandlerLibraryPath(name, &path)) return false;
  mData->mModule = LoadLibraryA(path.CStr());
  if (!mData->mModule) return false;
  mData->mCreateHandler = reinterpret_cast<TCreateHandlerFunction>(GetProcAddress(mData->mModule, "CreateHandler"));
  mData->mDestroyHandler =
      reinterpret_cast<TDestroyHandlerFunction>(GetProcAddress(mData->mModule, "DestroyHandler"));
  // The destroy export is required before anything is created, since the handler has to be
  // released by the library that made it.
  if (!mData->mCreateHandler || !mData->mDestroyHandler) return false;
  mData->mHandler = mData->mCreateHandler();
  return mData->mHandler != nullptr;
}

bool TDllGameState::SetState(const char* name, const char* value) {
  return mData->mHandler && mData->mHandler->SetState(name, value);
}

const char* TDllGameState::GetState(const char* name, const char* current) {
  // Without a handler the current text passes through unchanged, which keeps this object neutral
  // in a chain of handlers.
  return mData->mHandler ? mData->mHandler->GetState(name, current) : current;
}

bool TDllGameState::QueryRestartMode() { return mData->mHandler && mData->mHandler->QueryRestartMode(); }
bool TDllGameState::QueryJumpToMenu() { return mData->mHandler && mData->mHandler->QueryJumpToMenu(); }
bool TDllGameState::QueryMuteGame() { return mData->mHandler && mData->mHandler->QueryMuteGame(); }
bool TDllGameState::QueryPaused() { return mData->mHandler && mData->mHandler->QueryPaused(); }
