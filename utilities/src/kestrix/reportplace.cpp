/*
 * Names the layer a report goes under and reads from the Lua stack where an error was raised.
 */
#include "reportplace.h"

#include "lua/core/lua.h"
#include "lua/lib/lauxlib.h"

std::string LayerName(const std::string& sourceName) { return sourceName.empty() ? "(unnamed)" : sourceName; }

TReportPlace ErrorPlaceAt(lua_State* L) {
  TReportPlace place;
  lua_Debug ar;
  // No such level, or one without a current line, gives the empty place: chunk and line are set
  // together or not at all.
  if (!lua_getstack(L, luaL_scriptlevel(L), &ar) || !lua_getinfo(L, "Sl", &ar) || ar.currentline <= 0) return place;
  place.chunk = ar.short_src;
  place.line = ar.currentline;
  return place;
}
