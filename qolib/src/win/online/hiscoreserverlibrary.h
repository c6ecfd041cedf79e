// The local high-score server library: a game may ship it beside its executable, and
// the high-score client then sends its requests there instead of over HTTP.
#pragma once

#include <vector>

#include "core/base/tstr.h"
#include "platform/win32/libloaderapi.h"

// The library's file name (the stand-in loads ".dll" names as ".so").
constexpr const char* kHiscoreServerLibrary = "zavevaduz_evuv.so";

class THiscoreServerLibrary {
 public:
  THiscoreServerLibrary() {}
  ~THiscoreServerLibrary() { Unload(); }
  THiscoreServerLibrary(const THiscoreServerLibrary&) = delete;
  THiscoreServerLibrary& operator=(const THiscoreServerLibrary&) = delete;

  // Loads the library from the folder (with its trailing separator) and creates its
  // server. False, and nothing loaded, when the library is missing, lacks one of the
  // calls the client makes, or creates no server.
  bool Load(const TStr& folder);
  void Unload();
  bool IsLoaded() const { return mServer != nullptr; }

  // The optional set-up calls; false when the library does not export them.
  bool LoadServerDefFile();
  bool SetServerInfo(const TStr& game, const TStr& key, const std::vector<TStr>& modes,
                     const std::vector<TStr>& medals);

  void RequestCategoryInformation(const TStr& game);
  // An empty category or user name goes as null.
  void RequestScores(const TStr& game, const TStr& mode, const TStr& category, const TStr& user);
  void SubmitScore(const TStr& game, const TStr& mode, const TStr& user, const TStr& password,
                   const TStr& guid, const TStr& version, const TStr& gameData, i32 score,
                   const TStr& key, const TStr& extra);
  void SubmitMedals(const TStr& game, const TStr& mode, const TStr& user, const TStr& password,
                    const TStr& medalText, const TStr& key);
  i32 GetStatus();
  // The reply text; null when the library has none.
  const char* GetContents();

 private:
  typedef void* (*TCreate)();
  typedef void (*TServerCall)(void*);
  typedef void (*TSetInfo)(void*, const char*, const char*, const char**, i32, const char**, i32);
  typedef void (*TRequestCategories)(void*, const char*);
  typedef void (*TRequestScores)(void*, const char*, const char*, const char*, const char*);
  typedef void (*TSubmitScore)(void*, const char*, const char*, const char*, const char*, const char*,
                               const char*, const char*, i32, const char*, const char*);
  typedef void (*TSubmitMedals)(void*, const char*, const char*, const char*, const char*, const char*,
                                const char*);
  typedef i32 (*TGetStatus)(void*);
  typedef const char* (*TGetContents)(void*);

  HMODULE mModule = nullptr;
  void* mServer = nullptr;
  TServerCall mLoadServerDefFile = nullptr;
  TSetInfo mSetServerInfo = nullptr;
  TRequestCategories mRequestCategories = nullptr;
  TRequestScores mRequestScores = nullptr;
  TSubmitScore mSubmitScore = nullptr;
  TSubmitMedals mSubmitMedals = nullptr;
  TGetStatus mGetStatus = nullptr;
  TGetContents mGetContents = nullptr;
  TServerCall mFreeServer = nullptr;
};
