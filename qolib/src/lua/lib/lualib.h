// Standard libraries of the script runtime.
#pragma once

#include "lua/core/lua.h"

#define LUA_COLIBNAME "coroutine"
#define LUA_TABLIBNAME "table"
#define LUA_STRLIBNAME "string"
#define LUA_MATHLIBNAME "math"

// Base functions, the coroutine table, _LOADED and the registry names of the
// per-type tables. Leaves nothing on the stack.
int luaopen_base(lua_State* L);
// The string table, made the per-type table of strings. Leaves it on the stack.
int luaopen_string(lua_State* L);
// Leave their library table on the stack.
int luaopen_table(lua_State* L);
int luaopen_math(lua_State* L);

// Opens base, string, table and math and leaves the stack as it was.
void luaL_openlibs(lua_State* L);
