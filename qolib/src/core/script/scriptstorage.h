// Bytes the engine keeps outside a script state at the script's request (compiled
// particle rules, the editor's property controls). While the state has a memory ceiling
// they count against it as the state's own allocations do, so a script that makes such
// storage in a loop stops with "not enough memory" at its line instead of growing the
// process without bound. A state without a ceiling (a game's) counts nothing.
#pragma once

#include <cstddef>

#include "lua/core/lua.h"

class TScriptStorage {
 public:
  TScriptStorage() = default;
  ~TScriptStorage() = default;
  TScriptStorage(const TScriptStorage&) = delete;
  TScriptStorage& operator=(const TScriptStorage&) = delete;

  // Counts bytes about to be kept for a script running in L; past the ceiling this
  // raises the script error and counts nothing, so call it from a script's call, before
  // the storage is made. Answers the bytes counted (0 without a ceiling): what a later
  // Release gives back.
  size_t Charge(lua_State* L, size_t bytes);
  // Gives back bytes a Charge answered, once that storage is freed.
  void Release(size_t bytes);
  // Gives back everything. The owner calls it before the state closes or it charges a
  // different state (one storage counts on one state and its coroutines).
  void ReleaseAll();
  size_t GetBytes() const { return mBytes; }

 private:
  lua_State* mState = nullptr;
  size_t mBytes = 0;    // what is kept
  size_t mCounted = 0;  // what the state counts: mBytes rounded up to whole pieces
};
