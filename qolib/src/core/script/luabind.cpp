/*
 * Moves single values between the Lua stack and engine types; the push helpers return 1, the
 * result count a native function gives back to Lua.
 */
#include "core/script/luabind.h"

#include "lua/lib/lnumtext.h"

TStr LuaToStr(lua_State* L, i32 index) {
  const char* text = lua_tostring(L, index);
  return text ? TStr(text, static_cast<i32>(lua_strlen(L, index))) : TStr();
}

i32 PushStrResult(lua_State* L, const TStr& text) {
  // The explicit length keeps text with embedded zero bytes whole.
  lua_pushlstring(L, text.CStr(), static_cast<size_t>(text.Length()));
  return 1;
}

i32 PushBool(lua_State* L, bool value) {
  lua_pushboolean(L, value ? 1 : 0);
  return 1;
}

void* ToUserdataOrNull(lua_State* L, i32 index) {
  if (lua_isnoneornil(L, index)) return nullptr;
  return lua_touserdata(L, index);
}

void* LuaGetUpvalueObject(lua_State* L) { return lua_touserdata(L, lua_upvalueindex(1)); }

i32 LuaToInt32(lua_State* L, i32 index) { return luaN_toint32(lua_tonumber(L, index)); }
// Here -1 becomes 4294967295, where LuaToInt32 keeps it -1.
u32 LuaToUInt32(lua_State* L, i32 index) { return luaN_tobits32(lua_tonumber(L, index)); }
i64 LuaToInt64(lua_State* L, i32 index) { return luaN_toint64(lua_tonumber(L, index)); }
