// What the platform needs of host integration: the game state singleton and its handlers,
// the portal handlers the command line asks for, handler libraries, the portal modes and
// the time a portal host kept the game paused. Host integration sits above the shell in
// the library order, so the platform reaches it through this seam; without it installed
// there is no game state and every answer is "absent".
#pragma once

#include "core/base/qotypes.h"
#include "core/base/tstr.h"

class TGameState;

// The portal handlers that command-line switches create.
enum class TPortalKind { kHux, kQuarv, kVellup };

class THostSeam {
 public:
  virtual ~THostSeam() = default;

  // The game state, created on first use while a platform exists; null otherwise.
  virtual TGameState* GetGameState() { return nullptr; }
  // Deletes the game state if there is one.
  virtual void DeleteGameState() {}
  // Milliseconds the portal kept the game paused; 0 without a portal mode. May be called
  // from any thread that reads engine time.
  virtual u32 GetPortalPausedTime() { return 0; }

  // Stores a value in the game state and offers it to its handlers; nothing without one.
  virtual void SetState(const TStr& name, const TStr& value) {
    (void)name;
    (void)value;
  }
  void SetStateInt(const TStr& name, i32 value) { SetState(name, TStr::Format("%d", value)); }
  // True while a handler reports the game paused; the event poll then only pumps messages.
  virtual bool QueryPaused() { return false; }
  // Creates the portal handler of that kind and adds it to the game state.
  virtual void CreatePortalHandler(TPortalKind kind) { (void)kind; }
  // Loads the handler library of that engine file name (only a real file directly in the
  // assets folder) and adds its handler to the game state; false when it cannot be
  // loaded (nothing is kept then).
  virtual bool AddHandlerLibrary(const TStr& name) {
    (void)name;
    return false;
  }
  // The Quarv portal mode: the display runs windowed and shows no fall-back boxes.
  virtual bool IsQuarvMode() { return false; }
};

void SetHostSeam(THostSeam* seam);  // null: no host integration
THostSeam& GetHostSeam();
