// The host link of a portal game: the game's progress goes to the portal's host window as
// call texts ("GameReady", "ScoreBroadcast", ...), posted as WM_USER messages of 8 bytes
// each; the host's request codes come back through the game state's "windowmessage" and
// steer pause, mute, restart and the jump to the menu. The link keeps its state in
// process-wide variables. GUI thread only, except GetHostPauseTime.
#pragma once

#include "core/base/qotypes.h"

// --- portal modes ---
void SetHuxMode();
void SetQuarvMode();
bool IsHuxMode();
bool IsQuarvMode();
// Hux or Quarv mode.
bool IsPortalMode();
// Milliseconds spent in finished host pauses in portal mode, else 0; engine time leaves
// them out. Any thread.
u32 GetHostPauseTime();

// --- calls to the host (hostcalls.cpp); each does nothing outside its mode ---
void SendSessionReady();
void SendLoadBroadcast(i32 percent);
void SendGameReady(const char* mode);
void SendGameBreak();
void SendScoreBroadcast(i32 score);
void SendScoreSubmit(i32 score);
void SendGameEnd();
void SendRestart();
// Posts the text, zero byte included, to the host window in 8-byte pieces (wParam bytes
// 0-3, lParam bytes 4-7, little-endian); pause: then enter the host pause (never in
// Quarv mode). In host-window mode ("-pq=") it only marks the game as running.
void PostToHost(const char* text, bool pause);

// --- the host's requests and the game's reports ---
void OnHostMessage(i32 code);
// One-time requests: true once per request, in portal mode.
bool TakeRestartRequest();
bool TakeJumpToMenuRequest();
bool IsLinkMuted();
bool IsHostPaused();
void SetHostLevel(i32 level, i32 sublevel);
void SetGameMute(bool on);
void SetGamePaused(bool on);
// seconds < 0: no restart interval.
void SetRestartInterval(i32 seconds);
// The current game has run longer than the restart interval.
bool IsRestartDue();

void EnterHostPause();
void LeaveHostPause();
// Silences the master volume while the game must be quiet, gives it back afterwards.
void UpdateHostMute();

// Every mode and state back to the start: the portal handler ends the link with itself.
// A muted master volume gets its saved value back.
void ResetHostLink();
