/*
 * Translates between the game state and the host link: named state changes become link calls, and
 * queries are answered from the link's flags. The Create functions set their mode first and then
 * make sure that the one handler exists and is registered, so a second switch adds its mode to the
 * same handler. Deleting that handler resets the link, modes included.
 */
#include "win/host/huxquarvhandler.h"

#include <string>

#include "core/base/tstr.h"
#include "win/host/gamestate.h"
#include "win/host/hostlink.h"

namespace {

THuxQuarvHandler* gPortalHandler = nullptr;

// "-com_interval" and the one separator after it.
constexpr i32 kIntervalOptionSkip = 14;

void EnsurePortalHandler() {
  TGameState::GetInstance();
  // The destructor sets the pointer back to null, so a new handler can be made after the old one
  // is gone.
  if (gPortalHandler) return;
  gPortalHandler = new THuxQuarvHandler;
  TGameState::AddHandler(gPortalHandler);
}

i32 StateInt(const char* name) {
  TGameState* state = TGameState::GetInstance();
  return state ? state->GetState(name).ToInt() : 0;
}

// The seconds after "-com_interval" in the command line; -1 without the option or a
// number after it.
i32 ReadRestartInterval(const TStr& commandLine) {
  const i32 at = commandLine.Find("-com_interval");
  if (at < 0) return -1;
  // The option has 13 characters: in "-com_interval=90" it starts at 0, and the number is read
  // from position 14.
  const i32 start = at + kIntervalOptionSkip;
  // Nothing follows the option or its separator, as in "-com_interval=".
  if (start >= commandLine.Length()) return -1;
  return commandLine.Substr(start, -1).ToInt();
}

}  // namespace

THuxQuarvHandler::~THuxQuarvHandler() {
  if (gPortalHandler == this) {
    gPortalHandler = nullptr;
    ResetHostLink();
  }
}

// Returns true for the four names handled first and false for every other one, also where it has
// acted on it.
bool THuxQuarvHandler::SetState(const char* name, const char* value) {
  const std::string key = name;
  const TStr text(value);
  if (key == "windowmessage") {
    OnHostMessage(text.ToInt());
    return true;
  }
  if (key == "loadbroadcast") {
    SendLoadBroadcast(100);
    return true;
  }
  if (key == "sessionready") {
    SendSessionReady();
    return true;
  }
  if (key == "mute") {
    SetGameMute(text.ToInt() != 0);
    return true;
  }
  if (key == "cmdline") {
    // The interval is read in Quarv mode only, and "-vellup" is looked for only outside it. The
    // mode must therefore be set before the command line arrives.
    if (IsQuarvMode())
      SetRestartInterval(ReadRestartInterval(text));
    else if (text.Find("-vellup") >= 0)
      mVellup = true;
  } else if (key == "level") {
    // Level and sublevel arrive one at a time but the link stores them as a pair, so the other
    // half is read back from the game state.
    SetHostLevel(text.ToInt(), StateInt("sublevel"));
  } else if (key == "sublevel") {
    SetHostLevel(StateInt("level"), text.ToInt());
  } else if (key == "pause") {
    SetGamePaused(text.ToInt() != 0);
  } else if (key == "breaknow") {
    SendGameBreak();
  } else if (key == "score") {
    SendScoreBroadcast(text.ToInt());
  } else if (key == "gamemode") {
    SendGameReady(value);
  } else if (key == "gameover") {
    // The score is read from the game state, as the value that comes with "gameover" is not used.
    SendScoreSubmit(StateInt("score"));
    SendGameEnd();
  } else if (key == "restartbutton") {
    SendRestart();
  }
  return false;
}

const char* THuxQuarvHandler::GetState(const char* name, const char* current) {
  // One text for every answer: the caller copies it at once.
  static std::string answer;
  answer = current ? current : "";
  const std::string key = name;
  if (key == "systemmode") {
    // Later lines win when several modes are on: Vellup over Hux over Quarv. With none, the
    // current value goes back unchanged.
    if (IsQuarvMode()) answer = "quarv";
    if (IsHuxMode()) answer = "hux";
    if (mVellup) answer = "vellup";
  } else if (key == "restartbutton") {
    answer = IsRestartDue() ? "1" : "0";
  }
  return answer.c_str();
}

bool THuxQuarvHandler::QueryRestartMode() { return TakeRestartRequest(); }
bool THuxQuarvHandler::QueryJumpToMenu() { return TakeJumpToMenuRequest(); }
bool THuxQuarvHandler::QueryMuteGame() { return IsLinkMuted(); }
bool THuxQuarvHandler::QueryPaused() { return IsHostPaused(); }

void CreateHuxHandler() {
  SetHuxMode();
  EnsurePortalHandler();
}

void CreateQuarvHandler() {
  SetQuarvMode();
  EnsurePortalHandler();
}

void CreateVellupHandler() { EnsurePortalHandler(); }
