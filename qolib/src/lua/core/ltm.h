// Metamethods and the per-type tables.
#ifndef QO_LTM_H
#define QO_LTM_H

#include "lua/core/lobject.h"

// the order of the events is used by the virtual machine and the flags cache
enum TMS {
  TM_INDEX,
  TM_NEWINDEX,
  TM_GC,
  TM_MODE,
  TM_EQ,  // last tag method with `fast' access
  TM_ADD,
  TM_SUB,
  TM_MUL,
  TM_DIV,
  TM_POW,
  TM_UNM,
  TM_LT,
  TM_LE,
  TM_CONCAT,
  TM_CALL,
  TM_N  // number of elements in the enum
};

// the names of lua.h's LUA_NAME_* constants, in their order
#define NUM_FIXEDNAMES 4

#define gfasttm(g, et, e) \
  (((et)->flags & (1u << (e))) ? NULL : luaT_gettm(et, e, (g)->tmname[e]))
#define fasttm(l, et, e) gfasttm(G(l), et, e)

struct global_State;

const TObject* luaT_gettm(Table* events, TMS event, TString* ename);
const TObject* luaT_gettmbyobj(lua_State* L, const TObject* o, TMS event);
Table* luaT_getmetatable(lua_State* L, const TObject* o);
void luaT_setmetatable(global_State* g, const TObject* o, Table* mt);
void luaT_init(lua_State* L);

extern const char* const luaT_typenames[];

#endif
