// The script search path that LUA_PATH is set to before engine code runs script text.
#pragma once

#include "core/base/tstr.h"
#include "lua/core/lua.h"

extern TStr gLuaPath;  // "assets/?;?;../?;../../?" unless start-up changes it

TStr GetLuaPath();
// Sets the global LUA_PATH to the path as a plain string value.
void SetLuaPathGlobal(lua_State* L, const TStr& path);
