/*
 * Reports Lua errors along two paths. LuaCallWithAlert installs a handler that runs while the
 * failing call's stack still exists; LuaRunChunk waits for the protected call to return and hands
 * the error's text to LuaAlert.
 */
#include "core/script/luaalert.h"

#include <cstring>

#include "core/base/log.h"
#include "core/script/luastackguard.h"
#include "lua/lib/lauxlib.h"

bool LuaErrorIsText(lua_State* L, i32 index) {
  const int type = lua_type(L, index);
  return type == LUA_TSTRING || type == LUA_TNUMBER;
}

TStr LuaErrorText(lua_State* L, i32 index) {
  // lua_tostring rewrites a number as a string in its stack slot, so the length is read after it.
  if (LuaErrorIsText(L, index)) return TStr(lua_tostring(L, index), static_cast<i32>(lua_strlen(L, index)));
  const int type = lua_type(L, index);
  if (type == LUA_TNONE) return "(no error object)";  // a handler called with no argument
  return TStr::Format("(error object is a %s value)", lua_typename(L, type));
}

TStr LuaRaisedErrorText(lua_State* L, i32 index) {
  if (LuaErrorIsText(L, index)) return LuaErrorText(L, index);
  // Read from the stack, not pushed: a handler at the state's memory ceiling still says it.
  lua_Debug ar;
  // A level with no known line reports -1, and the text then goes without a place.
  if (!lua_getstack(L, luaL_scriptlevel(L), &ar) || !lua_getinfo(L, "Sl", &ar) || ar.currentline <= 0)
    return LuaErrorText(L, index);
  return TStr::Format("%s:%d: ", ar.short_src, ar.currentline) + LuaErrorText(L, index);
}

int ScriptAlert(lua_State* L) {
  LogPrintf("Lua error: %s", LuaRaisedErrorText(L, -1).CStr());
  return 0;
}

void PushAlertHandler(lua_State* L) {
  lua_getglobal(L, "_ALERT");
  if (lua_isfunction(L, -1)) return;
  // Dropping the non-function keeps the net push at one value on both paths.
  lua_pop(L, 1);
  lua_pushcfunction(L, ScriptAlert);
}

i32 LuaCallWithAlert(lua_State* L, i32 nargs, i32 nresults) {
  PushAlertHandler(L);
  // With a function and 2 arguments in slots 1 to 3, the handler is pushed at 4, and 4 - 2 - 1 = 1
  // is the function's slot; inserting there puts the handler beneath the call.
  const i32 handler = lua_gettop(L) - nargs - 1;
  lua_insert(L, handler);
  const i32 status = lua_pcall(L, nargs, nresults, handler);
  lua_remove(L, handler);
  return status;
}

void LuaAlert(lua_State* L, const char* message) {
  TLuaStackGuard guard(L);
  lua_getglobal(L, "_ALERT");
  if (!lua_isfunction(L, -1)) {
    LogPrintf("Lua error: %s", message);
    return;
  }
  lua_pushstring(L, message);
  // No error function is given, so a failing _ALERT is not called again for its own error.
  if (lua_pcall(L, 1, 0, 0) != 0) {
    LogPrintf("Lua error: %s", message);
    LogPrintf("_ALERT failed: %s", LuaErrorText(L, -1).CStr());
  }
}

i32 LuaRunChunk(lua_State* L, const char* text, const char* chunkName) {
  TLuaStackGuard guard(L);
  i32 status = luaL_loadhostbuffer(L, text, strlen(text), chunkName);
  if (status == 0) status = lua_pcall(L, 0, 0, 0);
  // Loading and running both leave their error value on top, so one read serves either failure.
  if (status != 0) LuaAlert(L, LuaErrorText(L, -1).CStr());
  return status;
}
