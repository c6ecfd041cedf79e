// The game state's script functions in the window script. They reach the game state
// through its singleton, so a script that outlives it finds neutral answers.
#include "core/script/luabind.h"
#include "core/script/luastackguard.h"
#include "core/window/windowmanager.h"
#include "core/window/windowscript.h"
#include "win/host/gamestate.h"

namespace {

// GetInstance makes the game state on first use while a platform exists, so null here means there
// is neither.
TGameState* Existing() { return TGameState::GetInstance(); }

TStr ScriptGetState(TStr name) {
  TGameState* state = Existing();
  return state ? state->GetState(name) : TStr();
}

void ScriptSetState(TStr name, TStr value) {
  if (TGameState* state = Existing()) state->SetState(name, value);
}

bool ScriptQueryMuteGame() {
  TGameState* state = Existing();
  return state && state->QueryMuteGame();
}

bool ScriptQueryRestartMode() {
  TGameState* state = Existing();
  return state && state->QueryRestartMode();
}

bool ScriptQueryJumpToMenu() {
  TGameState* state = Existing();
  return state && state->QueryJumpToMenu();
}

}  // namespace

// Runs inside the TGameState constructor, before the singleton pointer is set. Nothing here may
// call GetInstance, which would construct another game state and recurse.
void TGameState::RegisterScriptFunctions() {
  TWindowManager* manager = TWindowManager::GetInstance();
  TWindowScript* script = manager ? manager->GetScript() : nullptr;
  // Without a window script nothing is registered, and the game state still serves native callers.
  if (!script) return;
  lua_State* L = script->GetState();
  TLuaStackGuard guard(L);
  // Stores a function as a Lua global; lua_settable expects the name below the value on the stack,
  // so the name is pushed first.
  auto plain = [L](const char* name, auto function) {
    lua_pushstring(L, name);
    PushLuaFunctionClosure(L, function);
    lua_settable(L, LUA_GLOBALSINDEX);
  };
  plain("GetState", &ScriptGetState);
  plain("_SetState", &ScriptSetState);
  plain("QueryMuteGame", &ScriptQueryMuteGame);
  plain("QueryRestartMode", &ScriptQueryRestartMode);
  plain("QueryJumpToMenu", &ScriptQueryJumpToMenu);
}
