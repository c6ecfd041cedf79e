// TGameState: the engine singleton through which a game reports its progress as named
// text values and asks its host whether to mute, restart, jump to the menu or pause.
// Every change is offered to the handlers in the order they were added; the game state
// owns them. Scripts reach it through GetState, _SetState, QueryMuteGame,
// QueryRestartMode and QueryJumpToMenu. GUI thread only.
#pragma once

#include "core/base/qotypes.h"
#include "core/base/tstr.h"

class TGameStateHandler;
struct TGameStateData;

class TGameState {
 public:
  virtual ~TGameState();
  TGameState(const TGameState&) = delete;
  TGameState& operator=(const TGameState&) = delete;

  // Creates the game state on first use while a platform exists; without a platform only
  // the existing one (or null).
  static TGameState* GetInstance();
  // Deletes the game state and its handlers; nothing when there is none.
  static void DeleteInstance();
  // Appends a handler, which the game state then owns; a null handler is ignored.
  static void AddHandler(TGameStateHandler* handler);
  // True when a handler reports the game paused.
  static bool QueryPaused();
  // SetState on the instance with the value in decimal; nothing without one.
  static void SetStateInt(TStr name, i32 value);

  // A name starting with "++" stores the shortened name's value plus one instead.
  void SetState(TStr name, TStr value);
  // The stored value (empty when never set) as every handler in turn passes it on.
  TStr GetState(TStr name);
  bool QueryMuteGame();
  // May consume a one-time request of a handler.
  bool QueryRestartMode();
  bool QueryJumpToMenu();

 private:
  TGameState();
  void RegisterScriptFunctions();
  // The game state's own "mute": silences the master volume and gives it back.
  void ApplyMute(bool wasMuted, bool muted);

  TGameStateData* mData;
};
