#include "errorplace.h"

#include <cstring>

#include "lua/core/lua.h"
#include "lua/lib/lauxlib.h"
#include "previewenv.h"

namespace {

// "source:line: " of a script level, as the runtime starts its messages.
std::string Place(const lua_Debug& ar) { return std::string(ar.short_src) + ":" + std::to_string(ar.currentline) + ": "; }

bool ScriptLevel(lua_State* L, int level, lua_Debug& ar) {
  return lua_getstack(L, level, &ar) && lua_getinfo(L, "Sl", &ar) && ar.currentline > 0;
}

}  // namespace

std::string ReportedErrorText(lua_State* L, int index, const std::string& file) {
  if (!lua_isstring(L, index)) return "";
  const char* text = lua_tostring(L, index);
  const size_t length = lua_strlen(L, index);
  // The script's line the report names, or a wrapper's where the levels looked at hold
  // wrappers alone (one calling itself until the stack ran out).
  lua_Debug script;
  const bool named = ScriptLevel(L, luaL_scriptlevel(L), script);
  // Level 0 is this handler; level 1 the function the error came from. Only a message
  // that starts with a wrapper's own place is moved: one a native raised names its
  // caller's line already, and any other text is left as it is.
  lua_Debug ar;
  if (named && !script.host && ScriptLevel(L, 1, ar) && ar.host) {
    const std::string wrapper = Place(ar);
    if (length >= wrapper.size() && std::memcmp(text, wrapper.data(), wrapper.size()) == 0)
      return Place(script) + ShownErrorText(text + wrapper.size(), length - wrapper.size());
  }
  // No line of the script within reach: its file, then the engine's place.
  if (named && script.host && !file.empty()) return file + ": " + ShownErrorText(text, length);
  return ShownErrorText(text, length);
}
