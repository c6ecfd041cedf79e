// The host link's process-wide variables, shared by its files only.
#pragma once

#include <atomic>

#include "core/base/clock.h"
#include "core/base/qotypes.h"

// The link's plain variables; a new portal handler starts from the defaults.
struct THostLinkState {
  bool huxMode = false;
  bool quarvMode = false;
  bool sessionReadySent = false;
  bool jumpToMenuRequest = false;
  bool restartRequest = false;
  bool hostMute = false;
  bool gameMute = false;
  bool linkMuted = false;
  f32 linkSavedVolume = 0.0f;
  bool hostPaused = false;
  bool inGame = false;
  bool gamePaused = false;
  bool scoreSubmitted = false;
  i32 breakCount = 0;
  u32 hostPauseStart = 0;
  u32 lastScoreBroadcast = 0;
  i32 hostLevel = 0;
  i32 hostSublevel = 0;
  i32 restartInterval = -1;
  bool firstGame = true;
};
extern THostLinkState gHostLink;

// Read by engine time on any thread.
extern std::atomic<u32> gHostPauseTotal;
// The current game's time; stopped at 0 until the host's first new game.
extern TClock gPortalClock;
