// The place a script's own chunk is named by in an error message, for the tests that a
// script's chunk named like one of the engine's wrappers is a script's chunk all the same.
#pragma once

#include <cstring>
#include <string>

#include "lua/core/lua.h"
#include "lua/lib/lauxlib.h"

// The message of "error('boom')" loaded as a chunk `name` and called from line 1 of a
// script "@game.lua"; "load failed" or "run failed" when the run went wrong elsewhere.
inline std::string MessageOfChunkNamed(lua_State* L, const std::string& name) {
  const int top = lua_gettop(L);
  const char* chunk = "error('boom')";
  const char* caller = "local ok, m = pcall(function() gNamedChunk() end) return m";
  std::string message = "load failed";
  if (luaL_loadbuffer(L, chunk, std::strlen(chunk), name.c_str()) == 0) {
    lua_setglobal(L, "gNamedChunk");
    if (luaL_loadbuffer(L, caller, std::strlen(caller), "@game.lua") == 0)
      message = lua_pcall(L, 0, 1, 0) == 0 && lua_isstring(L, -1) ? lua_tostring(L, -1) : "run failed";
  }
  lua_settop(L, top);
  return message;
}

// Whether `message` is "boom" raised on line 1 of a text chunk called `name`, named as the
// runtime names any text chunk: [string "name"] (a long name cut short, with "...").
inline bool IsBoomAtItsOwnPlace(const std::string& message, const std::string& name) {
  const std::string start = "[string \"" + name.substr(0, 20);
  const std::string end = "\"]:1: boom";
  return message.size() >= start.size() + end.size() && message.compare(0, start.size(), start) == 0 &&
         message.compare(message.size() - end.size(), end.size(), end) == 0;
}
