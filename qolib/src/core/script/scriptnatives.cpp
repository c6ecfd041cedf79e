/*
 * Gives scripts a table-unpacking native, a debug output that discards its text, and Lua source
 * that dumps nested tables as indented text through DebugOut.
 */
#include "core/script/scriptnatives.h"

#include "lua/lib/lauxlib.h"

int ScriptToParams(lua_State* L) {
  if (lua_gettop(L) == 0) return 0;
  // The last argument is the one unpacked; its absolute index stays valid as results pile up above
  // it.
  const int table = lua_gettop(L);
  const int n = lua_getn(L, table);
  if (n <= 0) return 0;
  luaL_checkstack(L, n, "too many elements for toparams");
  for (int i = 1; i <= n; ++i) {
    lua_chargehook(L, 1);  // a push costs about an instruction
    lua_pushnumber(L, i);
    // The value replaces the key just pushed, so each pass nets one slot and the n reserved above
    // suffice.
    lua_gettable(L, table);
  }
  return n;
}

void ScriptDebugOut(TStr) {}

// The two helpers recurse through globals looked up at call time, so their order is free. Indent
// runs 2, 4, 6, 8, 10: a sixth level prints '...', which also ends a table that contains itself.
const char* const kDumpTableChunk =
    "function _Internal_DumpEntry( key, value, indent )\n"
    "  local pad = string.rep( ' ', indent )\n"
    "  if type( value ) == 'table' then\n"
    "    return pad .. tostring( key ) .. ' -> {\\n' .. _Internal_DumpTable( value, indent + 2 ) .. pad .. '}\\n'\n"
    "  end\n"
    "  return pad .. tostring( key ) .. ' -> ' .. tostring( value ) .. '\\n'\n"
    "end\n"
    "function _Internal_DumpTable( t, indent )\n"
    "  if indent > 10 then return string.rep( ' ', indent ) .. '...\\n' end\n"
    "  local _accumulated_table_data = ''\n"
    "  table.foreach( t, function( k, v )\n"
    "    _accumulated_table_data = _accumulated_table_data .. _Internal_DumpEntry( k, v, indent )\n"
    "  end )\n"
    "  return _accumulated_table_data\n"
    "end\n"
    "function DumpTable( t )\n"
    "  DebugOut( 'Dump Table: \\n' .. _Internal_DumpTable( t, 2 ) )\n"
    "  _accumulated_table_data = ''\n"
    "end\n";
