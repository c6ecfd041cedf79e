/*
 * Binds the functions of a local high-score server at run time and passes the client's requests on
 * to them. Load resolves the exports and then creates one server, whose pointer mServer is handed
 * to every later call and also marks the library as in use. While it is null the request methods
 * do nothing. Unload frees the server before the module that holds its code.
 */
#include "win/online/hiscoreserverlibrary.h"

#include "core/base/log.h"
#include "core/files/folders.h"

namespace {

// Gives null for a name the module does not export. The cast cannot check the signature, so T must
// match the exported function exactly.
template <typename T>
T Export(HMODULE module, const char* name) {
  return reinterpret_cast<T>(GetProcAddress(module, name));
}

// The pointer belongs to text and must not outlive it.
const char* OrNull(const TStr& text) { return text.IsEmpty() ? nullptr : text.CStr(); }

}  // namespace

// Unloads first, so a second Load replaces the first library, and a failed one leaves none loaded.
bool THiscoreServerLibrary::Load(const TStr& folder) {
  Unload();
  const TStr path = folder + kHiscoreServerLibrary;
  if (!IsRegularFileNotLink(path)) return false;
  mModule = LoadLibraryA(path.CStr());
  if (!mModule) return false;
  // Needed only once, so it stays a local. The two set-up exports are missing from the check below
  // because they are optional; their methods test them on each call.
  auto create = Export<TCreate>(mModule, "HiscoreServer_CreateLocalServer");
  mLoadServerDefFile = Export<TServerCall>(mModule, "HiscoreServer_LoadServerDefFile");
  mSetServerInfo = Export<TSetInfo>(mModule, "HiscoreServer_SetServerInfo");
  mRequestCategories = Export<TRequestCategories>(mModule, "HiscoreServer_RequestCategoryInformation");
  mRequestScores = Export<TRequestScores>(mModule, "HiscoreServer_RequestScores");
  mSubmitScore = Export<TSubmitScore>(mModule, "HiscoreServer_SubmitScore");
  mSubmitMedals = Export<TSubmitMedals>(mModule, "HiscoreServer_SubmitMedals");
  mGetStatus = Export<TGetStatus>(mModule, "HiscoreServer_GetStatus");
  mGetContents = Export<TGetContents>(mModule, "HiscoreServer_GetContents");
  mFreeServer = Export<TServerCall>(mModule, "HiscoreServer_FreeLocalServer");
  // Every call the client makes must be there; a partial library is not used at all.
  if (!create || !mRequestCategories || !mRequestScores || !mSubmitScore || !mSubmitMedals || !mGetStatus ||
      !mGetContents || !mFreeServer) {
    LogPrintf("HiScores: %s lacks a required export; using the online service", path.CStr());
    Unload();
    return false;
  }
  mServer = create();
  if (!mServer) {
    Unload();
    return false;
  }
  return true;
}

// mFreeServer is code inside the module, so it must run before FreeLibrary. Clearing both pointers
// makes a repeated call harmless, such as the destructor's after an explicit Unload. After a Load
// that stopped early, only the module is freed.
void THiscoreServerLibrary::Unload() {
  if (mServer && mFreeServer) mFreeServer(mServer);
  mServer = nullptr;
  if (mModule) FreeLibrary(mModule);
  mModule = nullptr;
}

// True means that the call was made; the export returns nothing that could report success.
bool THiscoreServerLibrary::LoadServerDefFile() {
  if (!mServer || !mLoadServerDefFile) return false;
  mLoadServerDefFile(mServer);
  return true;
}

bool THiscoreServerLibrary::SetServerInfo(const TStr& game, const TStr& key, const std::vector<TStr>& modes,
                                          const std::vector<TStr>& medals) {
  if (!mServer || !mSetServerInfo) return false;
  // These arrays borrow the strings of modes and medals and end with this method, so their
  // pointers hold only for the length of the call.
  std::vector<const char*> modeTexts, medalTexts;
  for (const TStr& m : modes) modeTexts.push_back(m.CStr());
  for (const TStr& m : medals) medalTexts.push_back(m.CStr());
  mSetServerInfo(mServer, game.CStr(), key.CStr(), modeTexts.data(), i32(modeTexts.size()), medalTexts.data(),
                 i32(medalTexts.size()));
  return true;
}

void THiscoreServerLibrary::RequestCategoryInformation(const TStr& game) {
  // Testing mServer is enough here and in the methods below, since Load creates a server only
  // after finding every required export.
  if (mServer) mRequestCategories(mServer, game.CStr());
}

void THiscoreServerLibrary::RequestScores(const TStr& game, const TStr& mode, const TStr& category,
                                          const TStr& user) {
  if (mServer) mRequestScores(mServer, game.CStr(), mode.CStr(), OrNull(category), OrNull(user));
}

void THiscoreServerLibrary::SubmitScore(const TStr& game, const TStr& mode, const TStr& user,
                                        const TStr& password, const TStr& guid, const TStr& version,
                                        const TStr& gameData, i32 score, const TStr& key, const TStr& extra) {
  // Empty texts go as empty strings here, not as null as in RequestScores.
  if (mServer)
    mSubmitScore(mServer, game.CStr(), mode.CStr(), user.CStr(), password.CStr(), guid.CStr(), version.CStr(),
                 gameData.CStr(), score, key.CStr(), extra.CStr());
}

void THiscoreServerLibrary::SubmitMedals(const TStr& game, const TStr& mode, const TStr& user,
                                         const TStr& password, const TStr& medalText, const TStr& key) {
  if (mServer) mSubmitMedals(mServer, game.CStr(), mode.CStr(), user.CStr(), password.CStr(), medalText.CStr(), key.CStr());
}

// Without a server the status is 2, the same number as kPollFailed.
i32 THiscoreServerLibrary::GetStatus() { return mServer ? mGetStatus(mServer) : 2; }

const char* THiscoreServerLibrary::GetContents() { return mServer ? mGetContents(mServer) : nullptr; }
