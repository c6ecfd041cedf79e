// The calls a portal game posts to its host window, and how a call text travels.
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "core/base/log.h"
#include "platform/win32/sysinfoapi.h"
#include "platform/win32/winuser.h"
#include "win/host/hostlink.h"
#include "win/host/hostlinkstate.h"
#include "win/shell/platform.h"
#include "win/shell/platformdata.h"

namespace {

constexpr u32 kScoreBroadcastIntervalMs = 5000;
// The host reads a call of at most 255 characters.
constexpr size_t kCallBufferSize = 256;
constexpr size_t kPieceSize = 8;

// The host window the "-wnd=" option named; null without one.
HWND HostWindow() {
  TPlatform* platform = TPlatform::GetInstance();
  return platform ? platform->GetData()->mExternalWindowParent : nullptr;
}

u32 LittleEndianWord(const u8* bytes) {
  return static_cast<u32>(bytes[0]) | static_cast<u32>(bytes[1]) << 8 | static_cast<u32>(bytes[2]) << 16 |
         static_cast<u32>(bytes[3]) << 24;
}

// Whole seconds of the current game.
long GameSeconds() { return static_cast<long>(gPortalClock.GetTime() / 1000); }

// Formats a call into the host's buffer and posts it; a call the buffer cannot hold is
// not sent at all (a cut call would be malformed XML to the host).
void PostFormatted(bool pause, const char* format, ...) __attribute__((format(printf, 2, 3)));
void PostFormatted(bool pause, const char* format, ...) {
  char buffer[kCallBufferSize];
  va_list args;
  va_start(args, format);
  const int length = std::vsnprintf(buffer, sizeof(buffer), format, args);
  va_end(args);
  if (length < 0 || static_cast<size_t>(length) >= sizeof(buffer)) {
    LogPrintf("A host call did not fit its %d-byte buffer: not sent", static_cast<int>(kCallBufferSize));
    return;
  }
  PostToHost(buffer, pause);
}

}  // namespace

void PostToHost(const char* text, bool pause) {
  if (TPlatformData::IsHostWindowMode()) {
    gHostLink.inGame = true;
    return;
  }
  if (gHostLink.quarvMode) pause = false;
  const HWND host = HostWindow();
  const size_t length = std::strlen(text) + 1;  // with its zero byte
  for (size_t offset = 0; offset < length; offset += kPieceSize) {
    // Each piece starts zeroed: nothing past the text's zero byte is sent.
    u8 piece[kPieceSize] = {};
    std::memcpy(piece, text + offset, std::min(kPieceSize, length - offset));
    const WPARAM low = LittleEndianWord(piece);
    const LPARAM high = static_cast<LPARAM>(LittleEndianWord(piece + 4));
    PostMessageA(host, WM_USER, low, high);  // a lost host loses the call; nothing to do
  }
  if (pause) EnterHostPause();
  UpdateHostMute();
}

void SendSessionReady() {
  if (!IsPortalMode() || gHostLink.sessionReadySent) return;
  gHostLink.sessionReadySent = true;
  PostToHost("SessionReady(\"<data></data>\")", true);
}

void SendLoadBroadcast(i32 percent) {
  if (!gHostLink.huxMode || gHostLink.sessionReadySent) return;
  percent = percent < 0 ? 0 : percent > 100 ? 100 : percent;
  PostFormatted(true, "LoadBroadcast(\"<data><percentcomplete>%d</percentcomplete></data>\")", percent);
}

void SendGameReady(const char* mode) {
  if (!IsPortalMode()) return;
  PostFormatted(true, "GameReady(\"<data><mode>%s</mode></data>\")", mode ? mode : "");
}

void SendGameBreak() {
  if (!IsPortalMode()) return;
  ++gHostLink.breakCount;
  PostFormatted(true, "GameBreak(\"<data><breakpoint>%d</breakpoint></data>\")", gHostLink.breakCount);
}

void SendScoreBroadcast(i32 score) {
  if (!IsPortalMode() || !gHostLink.inGame) return;
  const u32 now = GetTickCount();
  if (now - gHostLink.lastScoreBroadcast < kScoreBroadcastIntervalMs) return;
  gHostLink.lastScoreBroadcast = now;
  PostFormatted(false, "ScoreBroadcast(\"<game><score>%ld</score><time>%ld</time></game>\")", static_cast<long>(score),
                GameSeconds());
}

void SendScoreSubmit(i32 score) {
  if (gHostLink.quarvMode) {
    gHostLink.scoreSubmitted = true;
    PostFormatted(false,
                  "ScoreSubmit(\"<game><score>%ld</score><time>%ld</time><level>%d</level>"
                  "<sublevel>%d</sublevel></game>\")",
                  static_cast<long>(score), GameSeconds(), gHostLink.hostLevel, gHostLink.hostSublevel);
  } else if (gHostLink.huxMode) {
    PostFormatted(false, "ScoreSubmit(\"<game><score>%ld</score><time>%ld</time></game>\")",
                  static_cast<long>(score), GameSeconds());
  }
}

void SendGameEnd() {
  if (!IsPortalMode()) return;
  gHostLink.inGame = false;
  PostToHost("GameEnd(\"<gamedata></gamedata>\")", true);
}

void SendRestart() {
  if (gHostLink.quarvMode && IsRestartDue() && gHostLink.scoreSubmitted) PostToHost("Restart", false);
}

void SetGamePaused(bool on) {
  if (!IsPortalMode() || on == gHostLink.gamePaused) return;
  gHostLink.gamePaused = on;
  if (!gHostLink.hostPaused) {
    if (on)
      gPortalClock.Pause();
    else
      gPortalClock.Start();
    if (gHostLink.quarvMode) PostToHost(on ? "GamePause(\"<data>true</data>\")" : "GamePause(\"<data>false</data>\")", false);
  }
  UpdateHostMute();
}
