// The interpreter and the operations it shares with the native interface.
#ifndef QO_LVM_H
#define QO_LVM_H

#include "lua/core/ldo.h"
#include "lua/core/lobject.h"
#include "lua/core/ltm.h"

#define tostring(L, o) ((ttype(o) == LUA_TSTRING) || (luaV_tostring(L, o)))
#define tonumber(L, o, n) (ttype(o) == LUA_TNUMBER || (((o) = luaV_tonumber(L, o, n)) != NULL))
#define equalobj(L, o1, o2) (ttype(o1) == ttype(o2) && luaV_equalval(L, o1, o2))

int luaV_lessthan(lua_State* L, const TObject* l, const TObject* r);
int luaV_equalval(lua_State* L, const TObject* t1, const TObject* t2);
const TObject* luaV_tonumber(lua_State* L, const TObject* obj, TObject* n);
// a number becomes a narrow string in place; nothing else converts
int luaV_tostring(lua_State* L, StkId obj);
// a number becomes a wide string in place; a wide string stays; else 0
int luaV_towstring(lua_State* L, StkId obj);
const TObject* luaV_gettable(lua_State* L, const TObject* t, TObject* key, int loop);
void luaV_settable(lua_State* L, const TObject* t, TObject* key, StkId val);
StkId luaV_execute(lua_State* L);
void luaV_concat(lua_State* L, int total, int last);

#endif
