// Tables: an array part for integer keys and a chained hash part.
#ifndef QO_LTABLE_H
#define QO_LTABLE_H

#include "lua/core/lobject.h"

#define gnode(t, i) (&(t)->node[i])
#define gkey(n) (&(n)->i_key)
#define gval(n) (&(n)->i_val)
// the link to the next node of a chain (0: none), relative to the node
#define gnext(n) ((n)->i_key.next)

// a node's key as a value, and a value stored as a node's key
#define getnodekey(obj, n) \
  { TObject* i_o = (obj); const Node* i_n = (n); i_o->tt = i_n->i_key.tt; i_o->value = i_n->i_key.value; }
#define setnodekey(n, obj) \
  { Node* i_n = (n); const TObject* i_o = (obj); i_n->i_key.tt = i_o->tt; i_n->i_key.value = i_o->value; }

const TObject* luaH_getnum(Table* t, int key);
TObject* luaH_setnum(lua_State* L, Table* t, int key);
// t[key] for a narrow string key. Inline: reading fields by name is most of
// what scripts do. No test for the empty table is needed: the shared node of
// empty tables has a nil key and no chain.
inline const TObject* luaH_getstr(const Table* t, const TString* key) {
  const Node* n = gnode(t, key->tsv.hash & static_cast<lu_hash>(sizenode(t) - 1));
  for (;;) {
    // the pointer first: it differs for nearly every other key
    if (n->i_key.value.gc == reinterpret_cast<const GCObject*>(key) && ttisstring(gkey(n))) return gval(n);
    if (gnext(n) == 0) return &luaO_nilobject;
    n += gnext(n);
  }
}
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
