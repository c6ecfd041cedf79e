#include "errorplace.h"

#include <cstring>

#include "core/script/luaalert.h"
#include "core/script/scriptbudget.h"
#include "lua/core/lua.h"
#include "lua/lib/lauxlib.h"
#include "previewenv.h"

namespace {

// "source:line: " of a script level, as the runtime starts its messages.
std::string Place(const lua_Debug& ar) { return std::string(ar.short_src) + ":" + std::to_string(ar.currentline) + ": "; }

bool ScriptLevel(lua_State* L, int level, lua_Debug& ar) {
  return lua_getstack(L, level, &ar) && lua_getinfo(L, "Sl", &ar) && ar.currentline > 0;
}

bool StartsWith(const std::string& text, const std::string& start) { return text.compare(0, start.size(), start) == 0; }

// The innermost level running a line of `file`'s own chunk, looked for as far as the
// script's level is (a wrapper calling itself until the stack ran out leaves it out of
// reach).
bool FileLevel(lua_State* L, const std::string& file, lua_Debug& ar) {
  constexpr int kDepth = 64;
  for (int level = 1; level < kDepth && lua_getstack(L, level, &ar); ++level)
    if (lua_getinfo(L, "Sl", &ar) && ar.currentline > 0 && ar.source && ar.source[0] == '@' && file == ar.source + 1)
      return true;
  return false;
}

// The text as the runtime gave it, with the wrapper's place moved to the script's line.
std::string RaisedText(lua_State* L, const char* text, size_t length, const lua_Debug& script) {
  // Level 0 is this handler; level 1 the function the error came from. Only a message
  // that starts with a wrapper's own place is moved: one a native raised names its
  // caller's line already, and any other text is left as it is.
  lua_Debug ar;
  if (!script.host && ScriptLevel(L, 1, ar) && ar.host) {
    const std::string wrapper = Place(ar);
    if (length >= wrapper.size() && std::memcmp(text, wrapper.data(), wrapper.size()) == 0)
      return Place(script) + ShownErrorText(text + wrapper.size(), length - wrapper.size());
  }
  return ShownErrorText(text, length);
}

// ReportedErrorText of `text`, the error value's text.
std::string PlacedText(lua_State* L, const char* text, size_t length, const std::string& file) {
  // The script's line the report names, or a wrapper's where the levels looked at hold
  // wrappers alone (one calling itself until the stack ran out).
  lua_Debug script;
  if (!ScriptLevel(L, luaL_scriptlevel(L), script)) return ShownErrorText(text, length);
  const std::string shown = RaisedText(L, text, length, script);
  if (file.empty() || StartsWith(shown, file + ":")) return shown;
  // A text that names no place of the script's own (error's level 0, a message a pcall or
  // a coroutine handed on, an error or a stop in a chunk the script loaded): the file and
  // its line that ran it go first, or the file alone where no line of it is within reach.
  lua_Debug own;
  std::string placed;
  if (!FileLevel(L, file, own))
    placed = file + ": " + shown;
  else if (StartsWith(shown, std::string(own.short_src) + ":"))
    return shown;
  else
    placed = file + ":" + std::to_string(own.currentline) + ": " + shown;
  // A stop's own report then reads as this one, and follows it as one entry.
  TScriptBudget::RestateStop(L, std::string(text, length), placed);
  return placed;
}

}  // namespace

std::string ReportedErrorText(lua_State* L, int index, const std::string& file) {
  if (LuaErrorIsText(L, index)) return PlacedText(L, lua_tostring(L, index), lua_strlen(L, index), file);
  // Any other value is said as the game's log says it: its kind, at the line that raised it.
  const TStr raised = LuaRaisedErrorText(L, index);
  return PlacedText(L, raised.CStr(), static_cast<size_t>(raised.Length()), file);
}
