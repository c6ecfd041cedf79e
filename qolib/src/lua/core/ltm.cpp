// Metamethod lookup and the per-type tables.
#include "lua/core/ltm.h"

#include "lua/core/lstate.h"
#include "lua/core/lstring.h"
#include "lua/core/ltable.h"

// Indexed by type tag, so the order must follow the tags' values; "userdata" appears twice because
// light and full userdata are separate types sharing one name.
const char* const luaT_typenames[] = {"nil", "boolean", "userdata", "number", "string",
                                      "table", "function", "userdata", "thread", "wstring",
                                      "proto", "upval"};

// The string table must already have its buckets, since creating a name masks its hash with the
// table size.
void luaT_init(lua_State* L) {
  static const char* const luaT_eventname[] = {
      // ORDER TM
      "__index", "__newindex", "__gc", "__mode", "__eq", "__add", "__sub", "__mul",
      "__div", "__pow", "__unm", "__lt", "__le", "__concat", "__call"};
  for (int i = 0; i < TM_N; i++) {
    G(L)->tmname[i] = luaS_new(L, luaT_eventname[i]);
    luaS_fix(G(L)->tmname[i]);  // never collect these names
  }
  static const char* const fixednames[] = {"__metatable", "__tostring", "__fenv", "n"};  // ORDER LUA_NAME
  // Catches a missing or extra name at build time, but not a wrong order.
  static_assert(sizeof(fixednames) / sizeof(fixednames[0]) == NUM_FIXEDNAMES);
  for (int i = 0; i < NUM_FIXEDNAMES; i++) {
    G(L)->fixedname[i] = luaS_new(L, fixednames[i]);
    luaS_fix(G(L)->fixedname[i]);
  }
}

// the `fast' variant records in the table's flags that a metamethod is absent
const TObject* luaT_gettm(Table* events, TMS event, TString* ename) {
  const TObject* tm = luaH_getstr(events, ename);
  if (ttisnil(tm)) {  // no tag method?
    // Only events up to TM_EQ get a flag bit: an absent __eq (event 4) sets bit 16, and gfasttm
    // then returns NULL without a lookup. luaH_set and luaH_setnum zero the flags, so a metamethod
    // added later is found.
    if (event <= TM_EQ) events->flags |= static_cast<lu_byte>(1u << event);  // cache this fact
    return NULL;
  }
  return tm;
}

// Unlike luaT_gettm, absence comes back as a nil object, not NULL, and the flags cache is neither
// read nor written.
const TObject* luaT_gettmbyobj(lua_State* L, const TObject* o, TMS event) {
  TString* ename = G(L)->tmname[event];
  switch (ttype(o)) {
    case LUA_TTABLE: {
      Table* mt = hvalue(o)->metatable;
      return mt ? luaH_getstr(mt, ename) : &luaO_nilobject;
    }
    case LUA_TUSERDATA: {
      Table* mt = uvalue(o)->uv.metatable;
      return mt ? luaH_getstr(mt, ename) : &luaO_nilobject;
    }
    default:
      // other values: their type's table itself, whatever the event
      return &G(L)->typemeta[ttype(o)];
  }
}

Table* luaT_getmetatable(lua_State* L, const TObject* o) {
  switch (ttype(o)) {
    case LUA_TTABLE:
      return hvalue(o)->metatable;
    case LUA_TUSERDATA:
      return uvalue(o)->uv.metatable;
    default: {
      const TObject* m = &G(L)->typemeta[ttype(o)];
      return ttistable(m) ? hvalue(m) : NULL;
    }
  }
}

// Tables and userdata change individually; for other types the one slot serves every value of that
// type. A NULL mt removes the metatable, stored there as nil, which luaT_getmetatable turns back
// into NULL.
void luaT_setmetatable(global_State* g, const TObject* o, Table* mt) {
  switch (ttype(o)) {
    case LUA_TTABLE:
      hvalue(o)->metatable = mt;
      break;
    case LUA_TUSERDATA:
      uvalue(o)->uv.metatable = mt;
      break;
    default:
      if (mt)
        sethvalue(&g->typemeta[ttype(o)], mt)
      else
        setnilvalue(&g->typemeta[ttype(o)]);
  }
}
