// TDllGameState: a game-state handler that a handler library makes. The library is a
// real file directly in the game's assets folder; its CreateHandler export makes the
// handler, its DestroyHandler export releases it, and every question goes to it.
#pragma once

#include "core/base/tstr.h"
#include "win/host/gamestatehandler.h"

struct TDllGameStateData;

class TDllGameState : public TGameStateHandler {
 public:
  TDllGameState();
  // Releases the library's handler, then the library.
  ~TDllGameState() override;
  TDllGameState(const TDllGameState&) = delete;
  TDllGameState& operator=(const TDllGameState&) = delete;

  // Loads the library of that engine file name and makes its handler. False when the name
  // is no real file directly in the assets folder (packs, memory files and the user,
  // common and desktop folders never are), the library does not load, lacks an export
  // or makes no handler; what was acquired stays until destruction.
  bool Load(TStr name);

  bool SetState(const char* name, const char* value) override;
  const char* GetState(const char* name, const char* current) override;
  bool QueryRestartMode() override;
  bool QueryJumpToMenu() override;
  bool QueryMuteGame() override;
  bool QueryPaused() override;

 private:
  TDllGameStateData* mData;
};

// The absolute path of a handler library's engine file name: a real file directly in the
// assets folder; false otherwise.
bool HandlerLibraryPath(const TStr& name, TStr* path);
