// Opens every standard library in one call.
#include "lua/lib/lualib.h"

void luaL_openlibs(lua_State* L) {
  int top = lua_gettop(L);
  luaopen_base(L);
  luaopen_string(L);
  luaopen_table(L);
  luaopen_math(L);
  lua_settop(L, top);
}
