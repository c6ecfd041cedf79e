// Tables: an array part for integer keys and a chained hash part.
#ifndef QO_LTABLE_H
#define QO_LTABLE_H

#include "lua/core/lobject.h"

#define gnode(t, i) (&(t)->node[i])
#define gkey(n) (&(n)->i_key)
#define gval(n) (&(n)->i_val)

const TObject* luaH_getnum(Table* t, int key);
TObject* luaH_setnum(lua_State* L, Table* t, int key);
const TObject* luaH_getstr(Table* t, TString* key);
const TObject* luaH_getwstr(Table* t, TString* key);
const TObject* luaH_get(Table* t, const TObject* key);
TObject* luaH_set(lua_State* L, Table* t, const TObject* key);
// lnhash: log2 of the hash part's size, 0 for an empty hash part
Table* luaH_new(lua_State* L, int narray, int lnhash);
void luaH_free(lua_State* L, Table* t);
int luaH_next(lua_State* L, Table* t, StkId key);
// bytes allocated for a table's parts
size_t luaH_partsize(const Table* t);

#endif
