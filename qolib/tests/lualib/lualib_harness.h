// Shared fixture of the script library tests: a state with every library
// open, a runner that turns a chunk's results (or its error) into text, and
// helpers that show binary strings.
#pragma once

#include <cstdio>
#include <string>

#include "lua/core/lua.h"
#include "lua/lib/lauxlib.h"
#include "lua/lib/lualib.h"
#include "testfolder.h"

namespace lualibtest {

// hex(s): the bytes of s as upper-case hex pairs separated by blanks.
inline int HexOf(lua_State* L) {
  size_t n;
  const char* s = luaL_checklstring(L, 1, &n);
  std::string out;
  char buf[4];
  for (size_t i = 0; i < n; i++) {
    snprintf(buf, sizeof buf, i ? " %02X" : "%02X", static_cast<unsigned char>(s[i]));
    out += buf;
  }
  lua_pushlstring(L, out.data(), out.size());
  return 1;
}

// whex(w): the units of a wide string as four hex digits separated by blanks.
inline int WideHexOf(lua_State* L) {
  uint32_t n;
  const lua_WChar* w = luaL_checklwstring(L, 1, &n);
  std::string out;
  char buf[8];
  for (uint32_t i = 0; i < n; i++) {
    snprintf(buf, sizeof buf, i ? " %04X" : "%04X", w[i]);
    out += buf;
  }
  lua_pushlstring(L, out.data(), out.size());
  return 1;
}

class ScriptState {
 public:
  ScriptState() {
    L = lua_open();
    luaL_openlibs(L);
    lua_register(L, "hex", HexOf);
    lua_register(L, "whex", WideHexOf);
  }
  ~ScriptState() { lua_close(L); }
  ScriptState(const ScriptState&) = delete;
  ScriptState& operator=(const ScriptState&) = delete;

  // Runs the chunk (named "test", or by chunkname) and returns its results as text joined
  // by " | " (each through tostring), or "error: " and the message.
  std::string Run(const std::string& script, const char* chunkname = "=test") {
    int top = lua_gettop(L);
    int status = luaL_loadbuffer(L, script.data(), script.size(), chunkname);
    if (status == 0) status = lua_pcall(L, 0, LUA_MULTRET, 0);
    std::string out;
    if (status != 0) {
      const char* msg = lua_tostring(L, -1);
      out = std::string("error: ") + (msg ? msg : "(not a string)");
    } else {
      int n = lua_gettop(L) - top;
      for (int i = 1; i <= n; i++) {
        if (i > 1) out += " | ";
        lua_getglobal(L, "tostring");
        lua_pushvalue(L, top + i);
        if (lua_pcall(L, 1, 1, 0) == 0 && lua_tostring(L, -1)) {
          out.append(lua_tostring(L, -1), lua_strlen(L, -1));
        } else {
          out += "?";
        }
        lua_pop(L, 1);
      }
    }
    lua_settop(L, top);
    return out;
  }

  lua_State* L;
};

struct ScriptCase {
  const char* script;
  const char* expected;
};

// The folder this test process's script files go to (removed at exit).
inline const std::string& DiskFolder() {
  static const TTestFolder folder("files");
  static const std::string path = folder.Dir().string();
  return path;
}

}  // namespace lualibtest
