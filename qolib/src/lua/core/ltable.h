// Tables: an array part for integer keys and a chained hash part.
#ifndef QO_LTABLE_H
#define QO_LTABLE_H

#include "lua/core/lobject.h"

// A node takes 24 bytes; the collector's byte count charges it the 40 of a
// node holding two whole values and a link pointer, so the points where
// collections run and the counts scripts read stay those of that layout.
#define NODECHARGE 40

#define gnode(t, i) (&(t)->node[i])
#define gval(n) (&(n)->i_val)
// the key's contents (its tag is in the node's key word)
#define gkeyval(n) ((n)->i_key)

// A node's key word (the value cell's `nodekey'): the key's tag in the low
// four bits (15 for a dead key, whose tag is LUA_TNONE), and above them the
// link to the next node of the chain, in nodes relative to this one (0: none).
// A zero word is a never-used node: nil key, no chain.
#define NODEKEY_TAGMASK 15
inline int gkeytt(const Node* n) {
  int t = n->i_val.nodekey & NODEKEY_TAGMASK;
  return t == NODEKEY_TAGMASK ? LUA_TNONE : t;
}
inline void setgkeytt(Node* n, int tt) {
  n->i_val.nodekey = (n->i_val.nodekey & ~NODEKEY_TAGMASK) | (tt & NODEKEY_TAGMASK);
}
inline int gnext(const Node* n) { return n->i_val.nodekey >> 4; }
inline void setgnext(Node* n, int next) {
  n->i_val.nodekey = static_cast<int>((static_cast<unsigned>(next) << 4) |
                                      static_cast<unsigned>(n->i_val.nodekey & NODEKEY_TAGMASK));
}
// a never-used node: nil key and value, no chain
inline void setnodefree(Node* n) {
  n->i_val.nodekey = 0;
  setnilvalue(gval(n));
}

// a node's key as a value, and a value stored as a node's key
inline void getnodekey(TObject* obj, const Node* n) {
  obj->tt = gkeytt(n);
  obj->value = n->i_key;
}
inline void setnodekey(Node* n, const TObject* obj) {
  setgkeytt(n, obj->tt);
  n->i_key = obj->value;
}

const TObject* luaH_getnum(Table* t, int key);
TObject* luaH_setnum(lua_State* L, Table* t, int key);
// t[key] for a narrow string key. Inline: reading fields by name is most of
// what scripts do. No test for the empty table is needed: the shared node of
// empty tables has a nil key and no chain.
inline const TObject* luaH_getstr(const Table* t, const TString* key) {
  const Node* n = gnode(t, key->tsv.hash & static_cast<lu_hash>(sizenode(t) - 1));
  for (;;) {
    // the pointer first: it differs for nearly every other key
    if (n->i_key.gc == reinterpret_cast<const GCObject*>(key) &&
        (n->i_val.nodekey & NODEKEY_TAGMASK) == LUA_TSTRING)
      return gval(n);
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
