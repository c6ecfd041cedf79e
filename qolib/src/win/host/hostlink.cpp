// The host link's state, the host's requests, the host pause and the link's muting.
#include "win/host/hostlink.h"

#include "platform/win32/sysinfoapi.h"
#include "platform/win32/winuser.h"
#include "win/display/dxdisplayhandler.h"
#include "win/host/hostlinkstate.h"
#include "win/host/hostsound.h"
#include "win/shell/platform.h"
#include "win/shell/platformdata.h"

THostLinkState gHostLink;
// A pause still running is not in here: LeaveHostPause adds its length only once it ends.
std::atomic<u32> gHostPauseTotal{0};
TClock gPortalClock;

namespace {

// The host's request codes (wParam of its WM_USER messages).
enum THostCode : i32 {
  kCodeJumpToMenu = 1,
  kCodeMute = 2,
  kCodeUnmute = 3,
  kCodePause = 4,
  kCodeResume = 5,
  kCodeResume2 = 6,
  kCodeNewGame = 7,
  kCodeRestart = 8,
  kCodeResume3 = 9,
  kCodeResume4 = 10,
};

// Gives the new game a clock of its own and clears the marks of the one before. The first game
// after a reset or a jump to the menu only uses up firstGame; a later one raises restartRequest,
// which the game fetches through TakeRestartRequest.
void StartNewGame() {
  gHostLink.inGame = true;
  gHostLink.lastScoreBroadcast = 0;
  // Cleared before LeaveHostPause, which would otherwise return early and leave the cursor as the
  // pause set it.
  gHostLink.gamePaused = false;
  LeaveHostPause();
  // LeaveHostPause may just have set the old game's time running again; Stop before Start makes
  // the clock count this game alone.
  gPortalClock.Stop();
  gPortalClock.Start();
  gHostLink.breakCount = 0;
  if (gHostLink.firstGame)
    gHostLink.firstGame = false;
  else
    gHostLink.restartRequest = true;
}

}  // namespace

void SetHuxMode() { gHostLink.huxMode = true; }
void SetQuarvMode() { gHostLink.quarvMode = true; }
bool IsHuxMode() { return gHostLink.huxMode; }
bool IsQuarvMode() { return gHostLink.quarvMode; }
bool IsPortalMode() { return gHostLink.huxMode || gHostLink.quarvMode; }
u32 GetHostPauseTime() { return IsPortalMode() ? gHostPauseTotal.load() : 0; }

void OnHostMessage(i32 code) {
  if (!IsPortalMode()) return;
  switch (code) {
    case kCodeJumpToMenu:
      gHostLink.jumpToMenuRequest = true;
      break;
    case kCodeMute:
      gHostLink.hostMute = true;
      break;
    case kCodeUnmute:
      gHostLink.hostMute = false;
      break;
    case kCodePause:
      // A window that holds the mouse capture would go on receiving the mouse during the pause.
      if (TPlatformData::IsHostWindowMode() && GetCapture()) ReleaseCapture();
      EnterHostPause();
      break;
    case kCodeResume:
    case kCodeResume2:
    case kCodeResume3:
    case kCodeResume4:
      LeaveHostPause();
      break;
    case kCodeNewGame:
      StartNewGame();
      break;
    case kCodeRestart:
      gHostLink.restartRequest = true;
      break;
    default:
      // An unknown code changes nothing, so the mute is not worked out again. The known codes all
      // reach UpdateHostMute below, which the pause functions rely on because they don't call it
      // themselves.
      return;
  }
  UpdateHostMute();
}

bool TakeRestartRequest() {
  if (!IsPortalMode()) return false;
  const bool requested = gHostLink.restartRequest;
  gHostLink.restartRequest = false;
  if (requested) {
    // After a jump to the menu inGame is false and the link may be muted for it; a restart counts
    // as play again.
    gHostLink.inGame = true;
    UpdateHostMute();
  }
  return requested;
}

bool TakeJumpToMenuRequest() {
  if (!IsPortalMode()) return false;
  const bool requested = gHostLink.jumpToMenuRequest;
  gHostLink.jumpToMenuRequest = false;
  if (requested) {
    // The next new-game code then starts a first game and raises no restart request.
    gHostLink.firstGame = true;
    gHostLink.inGame = false;
    UpdateHostMute();
  }
  return requested;
}

bool IsLinkMuted() { return gHostLink.linkMuted; }
bool IsHostPaused() { return IsPortalMode() && gHostLink.hostPaused; }

void SetHostLevel(i32 level, i32 sublevel) {
  gHostLink.hostLevel = level;
  gHostLink.hostSublevel = sublevel;
}

void SetGameMute(bool on) {
  if (!IsPortalMode()) return;
  gHostLink.gameMute = on;
  UpdateHostMute();
}

void SetRestartInterval(i32 seconds) { gHostLink.restartInterval = seconds; }

bool IsRestartDue() {
  // Whole seconds are compared, and strictly: with an interval of 60, 60999 ms gives 60 and is not
  // due, 61000 ms gives 61 and is.
  return gHostLink.restartInterval >= 0 && static_cast<i64>(gPortalClock.GetTime() / 1000) > gHostLink.restartInterval;
}

void EnterHostPause() {
  // A repeated pause code must not move hostPauseStart, or the time paused so far would be lost.
  if (gHostLink.hostPaused) return;
  gHostLink.hostPaused = true;
  gHostLink.hostPauseStart = GetTickCount();
  // While the game itself is paused, the clock and the cursor are left alone; LeaveHostPause makes
  // the same test.
  if (gHostLink.gamePaused) return;
  gPortalClock.Pause();
  if (TPlatform* platform = TPlatform::GetInstance()) platform->ShowCursor(false);
  SetCursor(LoadCursorA(nullptr, IDC_ARROW));
}

void LeaveHostPause() {
  if (!gHostLink.hostPaused) return;
  gHostLink.hostPaused = false;
  // Unsigned subtraction stays right when the tick count wraps: from 0xFFFFFF00 to 0x100 gives
  // 0x200, 512 ms.
  gHostPauseTotal += GetTickCount() - gHostLink.hostPauseStart;
  gHostLink.hostPauseStart = 0;
  if (gHostLink.gamePaused) return;
  gPortalClock.Start();
  if (TPlatform* platform = TPlatform::GetInstance()) {
    TPlatformData* data = platform->GetData();
    platform->ShowCursor(true);
    platform->SetCursorImage(data->mCursorImage, data->mCursorHotX, data->mCursorHotY, false);
  }
  if (TDXDisplayHandler* display = TDXDisplayHandler::GetInstance()) display->RefreshCursor();
}

// Acts only when silence begins or ends, with linkMuted remembering which side it is on. At volume
// 0.7 the first reason for silence saves 0.7 and sets 0; a second reason changes nothing, since
// saving again would store the 0; when the last one goes, 0.7 returns.
void UpdateHostMute() {
  // Being outside a game is a reason for silence except in Quarv mode.
  const bool silent = gHostLink.hostMute || gHostLink.gamePaused || gHostLink.hostPaused || gHostLink.gameMute || (!gHostLink.quarvMode && !gHostLink.inGame);
  if (silent && !gHostLink.linkMuted) {
    gHostLink.linkMuted = true;
    // GetMasterVolume leaves its target alone when it fails, so the saved value needs a start of
    // its own.
    gHostLink.linkSavedVolume = 0.0f;
    GetMasterVolume(&gHostLink.linkSavedVolume);
    SetMasterVolume(0.0f);
  } else if (!silent && gHostLink.linkMuted) {
    gHostLink.linkMuted = false;
    SetMasterVolume(gHostLink.linkSavedVolume);
    gHostLink.linkSavedVolume = 0.0f;
  }
}

void ResetHostLink() {
  // Must come before the state is wiped, which also forgets the saved volume.
  if (gHostLink.linkMuted) SetMasterVolume(gHostLink.linkSavedVolume);
  gHostLink = THostLinkState{};
  gHostPauseTotal = 0;
  gPortalClock.Stop();
}
