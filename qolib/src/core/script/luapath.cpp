#include "core/script/luapath.h"

TStr gLuaPath = "assets/?;?;../?;../../?";

TStr GetLuaPath() { return gLuaPath; }

void SetLuaPathGlobal(lua_State* L, const TStr& path) {
  // Stored as a value: the path may hold quotes or brackets that source text would break on.
  lua_pushstring(L, "LUA_PATH");
  lua_pushlstring(L, path.CStr(), static_cast<size_t>(path.Length()));
  lua_settable(L, LUA_GLOBALSINDEX);
}
