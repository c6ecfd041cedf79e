// The host link's process-wide variables, shared by its files only.
#pragma once

#include <atomic>

#include "core/base/clock.h"
#include "core/base/qotypes.h"

extern bool gHuxMode;
extern bool gQuarvMode;
extern bool gSessionReadySent;
extern bool gJumpToMenuRequest;
extern bool gRestartRequest;
extern bool gHostMute;
extern bool gGameMute;
extern bool gLinkMuted;
extern f32 gLinkSavedVolume;
extern bool gHostPaused;
extern bool gInGame;
extern bool gGamePaused;
extern bool gScoreSubmitted;
extern i32 gBreakCount;
extern u32 gHostPauseStart;
// Read by engine time on any thread.
extern std::atomic<u32> gHostPauseTotal;
extern u32 gLastScoreBroadcast;
extern i32 gHostLevel;
extern i32 gHostSublevel;
extern i32 gRestartInterval;
extern bool gFirstGame;
// The current game's time; stopped at 0 until the host's first new game.
extern TClock gPortalClock;
