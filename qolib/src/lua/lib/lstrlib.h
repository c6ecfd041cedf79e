// String library pieces shared between its files and with native callers.
#pragma once

#include "lua/lib/lauxlib.h"

// Formats the format string at stack index arg with the values after it into
// b (the engine of string.format). Returns 1.
int luaL_formatcore(luaL_Buffer* b, lua_State* L, int arg);

// string.pack, string.unpack and string.lualex.
int str_pack(lua_State* L);
int str_unpack(lua_State* L);
int str_lualex(lua_State* L);
