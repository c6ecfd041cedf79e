// The host link's state, the host's requests, the host pause and the link's muting.
#include "win/host/hostlink.h"

#include "platform/win32/sysinfoapi.h"
#include "platform/win32/winuser.h"
#include "win/display/dxdisplayhandler.h"
#include "win/host/hostlinkstate.h"
#include "win/host/hostsound.h"
#include "win/shell/platform.h"
#include "win/shell/platformdata.h"

bool gHuxMode = false;
bool gQuarvMode = false;
bool gSessionReadySent = false;
bool gJumpToMenuRequest = false;
bool gRestartRequest = false;
bool gHostMute = false;
bool gGameMute = false;
bool gLinkMuted = false;
f32 gLinkSavedVolume = 0.0f;
bool gHostPaused = false;
bool gInGame = false;
bool gGamePaused = false;
bool gScoreSubmitted = false;
i32 gBreakCount = 0;
u32 gHostPauseStart = 0;
std::atomic<u32> gHostPauseTotal{0};
u32 gLastScoreBroadcast = 0;
i32 gHostLevel = 0;
i32 gHostSublevel = 0;
i32 gRestartInterval = -1;
bool gFirstGame = true;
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

void StartNewGame() {
  gInGame = true;
  gLastScoreBroadcast = 0;
  gGamePaused = false;
  LeaveHostPause();
  gPortalClock.Stop();
  gPortalClock.Start();
  gBreakCount = 0;
  if (gFirstGame)
    gFirstGame = false;
  else
    gRestartRequest = true;
}

}  // namespace

void SetHuxMode() { gHuxMode = true; }
void SetQuarvMode() { gQuarvMode = true; }
bool IsHuxMode() { return gHuxMode; }
bool IsQuarvMode() { return gQuarvMode; }
bool IsPortalMode() { return gHuxMode || gQuarvMode; }
u32 GetHostPauseTime() { return IsPortalMode() ? gHostPauseTotal.load() : 0; }

void OnHostMessage(i32 code) {
  if (!IsPortalMode()) return;
  switch (code) {
    case kCodeJumpToMenu:
      gJumpToMenuRequest = true;
      break;
    case kCodeMute:
      gHostMute = true;
      break;
    case kCodeUnmute:
      gHostMute = false;
      break;
    case kCodePause:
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
      gRestartRequest = true;
      break;
    default:
      return;
  }
  UpdateHostMute();
}

bool TakeRestartRequest() {
  if (!IsPortalMode()) return false;
  const bool requested = gRestartRequest;
  gRestartRequest = false;
  if (requested) {
    gInGame = true;
    UpdateHostMute();
  }
  return requested;
}

bool TakeJumpToMenuRequest() {
  if (!IsPortalMode()) return false;
  const bool requested = gJumpToMenuRequest;
  gJumpToMenuRequest = false;
  if (requested) {
    gFirstGame = true;
    gInGame = false;
    UpdateHostMute();
  }
  return requested;
}

bool IsLinkMuted() { return gLinkMuted; }
bool IsHostPaused() { return IsPortalMode() && gHostPaused; }

void SetHostLevel(i32 level, i32 sublevel) {
  gHostLevel = level;
  gHostSublevel = sublevel;
}

void SetGameMute(bool on) {
  if (!IsPortalMode()) return;
  gGameMute = on;
  UpdateHostMute();
}

void SetRestartInterval(i32 seconds) { gRestartInterval = seconds; }

bool IsRestartDue() {
  return gRestartInterval >= 0 && static_cast<i64>(gPortalClock.GetTime() / 1000) > gRestartInterval;
}

void EnterHostPause() {
  if (gHostPaused) return;
  gHostPaused = true;
  gHostPauseStart = GetTickCount();
  if (gGamePaused) return;
  gPortalClock.Pause();
  if (TPlatform* platform = TPlatform::GetInstance()) platform->ShowCursor(false);
  SetCursor(LoadCursorA(nullptr, IDC_ARROW));
}

void LeaveHostPause() {
  if (!gHostPaused) return;
  gHostPaused = false;
  gHostPauseTotal += GetTickCount() - gHostPauseStart;
  gHostPauseStart = 0;
  if (gGamePaused) return;
  gPortalClock.Start();
  if (TPlatform* platform = TPlatform::GetInstance()) {
    TPlatformData* data = platform->GetData();
    platform->ShowCursor(true);
    platform->SetCursorImage(data->mCursorImage, data->mCursorHotX, data->mCursorHotY, false);
  }
  if (TDXDisplayHandler* display = TDXDisplayHandler::GetInstance()) display->RefreshCursor();
}

void UpdateHostMute() {
  const bool silent = gHostMute || gGamePaused || gHostPaused || gGameMute || (!gQuarvMode && !gInGame);
  if (silent && !gLinkMuted) {
    gLinkMuted = true;
    gLinkSavedVolume = 0.0f;
    GetMasterVolume(&gLinkSavedVolume);
    SetMasterVolume(0.0f);
  } else if (!silent && gLinkMuted) {
    gLinkMuted = false;
    SetMasterVolume(gLinkSavedVolume);
    gLinkSavedVolume = 0.0f;
  }
}

void ResetHostLink() {
  if (gLinkMuted) SetMasterVolume(gLinkSavedVolume);
  gHuxMode = false;
  gQuarvMode = false;
  gSessionReadySent = false;
  gJumpToMenuRequest = false;
  gRestartRequest = false;
  gHostMute = false;
  gGameMute = false;
  gLinkMuted = false;
  gLinkSavedVolume = 0.0f;
  gHostPaused = false;
  gInGame = false;
  gGamePaused = false;
  gScoreSubmitted = false;
  gBreakCount = 0;
  gHostPauseStart = 0;
  gHostPauseTotal = 0;
  gLastScoreBroadcast = 0;
  gHostLevel = 0;
  gHostSublevel = 0;
  gRestartInterval = -1;
  gFirstGame = true;
  gPortalClock.Stop();
}
