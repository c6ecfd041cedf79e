// What the platform needs of host integration: the game state singleton and the time a
// portal host kept the game paused.
#pragma once

#include "core/base/qotypes.h"

class TGameState;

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
};

void SetHostSeam(THostSeam* seam);  // null: no host integration
THostSeam& GetHostSeam();
