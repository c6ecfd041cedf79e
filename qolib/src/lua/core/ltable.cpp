// Tables: array part for keys 1..n, hash part with chained scatter (each
// colliding key goes to a free node, and a node that is not in its own main
// position is moved away when its main position is claimed).
#include "lua/core/ltable.h"

#include <cmath>
#include <cstring>

#include "lua/core/ldebug.h"
#include "lua/core/ldo.h"
#include "lua/core/lgc.h"
#include "lua/core/lmem.h"
#include "lua/core/lstate.h"

static_assert(sizeof(void*) != 8 || sizeof(Table) == 56, "a table header takes 56 bytes on 64-bit hosts");

// max size of array part and of the hash part is 2^MAXBITS
#define MAXBITS 24
#define MAXASIZE (1 << MAXBITS)

#define hashpow2(t, n) (gnode(t, ((n) & static_cast<lu_hash>(sizenode(t) - 1))))
#define hashmod(t, n) (gnode(t, ((n) % static_cast<lu_hash>((sizenode(t) - 1) | 1))))

static bool isdummy(const Table* t) { return t->lsizenode == 0 && t->firstfree == NULL; }

static Node* hashnum(const Table* t, lua_Number n) {
  // Hash the number's own bits: adding anything first would round all tiny keys alike.
  if (n == 0) n = 0;  // -0 and 0 are the same key
  uint32_t a[2];
  memcpy(a, &n, sizeof(a));
  return hashmod(t, a[0] + a[1]);
}

static Node* hashpointer(const Table* t, const void* p) {
  return hashmod(t, static_cast<lu_hash>(reinterpret_cast<uintptr_t>(p)));
}

// main position of a key: the index of its hash value
static Node* mainposition(const Table* t, const TObject* key) {
  switch (ttype(key)) {
    case LUA_TNUMBER:
      return hashnum(t, nvalue(key));
    case LUA_TSTRING:
    case LUA_TWSTRING:
      return hashpow2(t, tsvalue(key)->tsv.hash);
    case LUA_TBOOLEAN:
      return hashpow2(t, static_cast<lu_hash>(bvalue(key)));
    case LUA_TLIGHTUSERDATA:
      return hashpointer(t, pvalue(key));
    default:
      return hashpointer(t, gcvalue(key));
  }
}

// integer value of a number key, or -1
static int arrayindex(const TObject* key) {
  if (ttisnumber(key)) {
    lua_Number n = nvalue(key);
    if (n >= 1 && n <= MAXASIZE && std::floor(n) == n) return static_cast<int>(n);
  }
  return -1;
}

// position of a key in the traversal order: the array part, then the hash part
static int findindex(lua_State* L, Table* t, StkId key) {
  if (ttisnil(key)) return -1;  // first iteration
  int i = arrayindex(key);
  if (0 < i && i <= t->sizearray) return i - 1;
  const TObject* v = luaH_get(t, key);
  if (v == &luaO_nilobject) luaG_runerror(L, "invalid key for `next'");
  i = static_cast<int>((reinterpret_cast<const char*>(v) - reinterpret_cast<const char*>(gval(gnode(t, 0)))) / sizeof(Node));
  return i + t->sizearray;  // hash elements are numbered after array ones
}

// Testing a slot for a value costs about a sixteenth of an instruction: walks over many
// slots (a traversal past the empty part of a big table, a rehash) count toward the
// count hook at that rate.
constexpr int kSlotsPerInstruction = 16;

static inline void chargeslots(lua_State* L, int slots) {
  if (__builtin_expect(slots >= kSlotsPerInstruction, 0)) luaG_chargelater(L, static_cast<size_t>(slots / kSlotsPerInstruction));
}

int luaH_next(lua_State* L, Table* t, StkId key) {
  const int from = findindex(L, t, key);
  int i = from;
  for (i++; i < t->sizearray; i++) {
    if (!ttisnil(&t->array[i])) {
      setnvalue(key, static_cast<lua_Number>(i + 1));
      setobj2s(key + 1, &t->array[i]);
      chargeslots(L, i - from);
      return 1;
    }
  }
  if (isdummy(t)) {
    chargeslots(L, i - from);
    return 0;
  }
  for (; i - t->sizearray < sizenode(t); i++) {
    Node* n = gnode(t, i - t->sizearray);
    if (!ttisnil(gval(n))) {
      getnodekey(key, n);
      setobj2s(key + 1, gval(n));
      chargeslots(L, i - from);
      return 1;
    }
  }
  chargeslots(L, i - from);
  return 0;
}

// --- rehash -----------------------------------------------------------------

// nums[i] = number of integer keys k with 2^(i-1) < k <= 2^i
static int countint(const TObject* key, int* nums) {
  int k = arrayindex(key);
  if (k > 0) {
    nums[luaO_log2(static_cast<unsigned int>(k - 1)) + 1]++;
    return 1;
  }
  return 0;
}

// largest n such that more than half of 1..n are in use
static int computesizes(int nums[], int ntotal, int* narray) {
  int a = 0, na = 0, n = 0;
  for (int i = 0, twotoi = 1; i <= MAXBITS && twotoi / 2 < ntotal; i++, twotoi *= 2) {
    if (nums[i] > 0) {
      a += nums[i];
      if (a > twotoi / 2) {
        n = twotoi;
        na = a;
      }
    }
  }
  *narray = n;
  return na;
}

static_assert(sizeof(void*) != 8 || sizeof(Node) == 24, "a node takes 24 bytes on 64-bit hosts");

static Node* newnodes(lua_State* L, int n) {
  Node* nodes = luaM_newvector(L, n, Node);
  luaM_addcount(G(L), static_cast<lu_mem>(n) * (NODECHARGE - sizeof(Node)));
  return nodes;
}

static void freenodes(lua_State* L, Node* nodes, int n) {
  luaM_freearray(L, nodes, n, Node);
  luaM_subcount(G(L), static_cast<lu_mem>(n) * (NODECHARGE - sizeof(Node)));
}

// A table made with a small hash part gets its nodes in the block of its
// header: one allocation instead of two, and its fields are read from the
// lines beside the header's. When the part is replaced those nodes stay with
// the header, unused and no longer counted, until the table is freed; the
// first of them then keeps their log2 count.
#define MAXINLINEBITS 4  // at most 16 nodes (a bigger part may soon be replaced)

static Node* inlinenodes(Table* t) { return reinterpret_cast<Node*>(t + 1); }
static bool hasinlinenodes(const Table* t) { return (t->marked & (1 << INLINENODESBIT)) != 0; }

// gives back a replaced hash part
static void releasenodes(lua_State* L, Table* t, Node* nodes, int lsize) {
  if (hasinlinenodes(t) && nodes == inlinenodes(t)) {
    luaM_subcount(G(L), static_cast<lu_mem>(twoto(lsize)) * NODECHARGE);
    nodes->i_val.nodekey = lsize;
  } else {
    freenodes(L, nodes, twoto(lsize));
  }
}

static void setarrayvector(lua_State* L, Table* t, int size) {
  luaM_reallocvector(L, t->array, t->sizearray, size, TObject);
  for (int i = t->sizearray; i < size; i++) setnilvalue(&t->array[i]);
  t->sizearray = size;
}

static void initnodes(Table* t, Node* nodes, int lsize) {
  t->node = nodes;
  for (int i = 0; i < twoto(lsize); i++) setnodefree(gnode(t, i));
  t->lsizenode = static_cast<lu_byte>(lsize);
  t->firstfree = gnode(t, twoto(lsize));  // free nodes are searched below this one
}

static void setnodevector(lua_State* L, Table* t, int lsize) {
  if (lsize > MAXBITS) luaG_runerror(L, "table overflow");
  if (lsize == 0) {  // no elements to hash part?
    t->node = G(L)->dummynode;
    t->lsizenode = 0;
    t->firstfree = NULL;
    return;
  }
  initnodes(t, newnodes(L, twoto(lsize)), lsize);
}

static void resize(lua_State* L, Table* t, int nasize, int lnhsize) {
  int oldasize = t->sizearray;
  int oldlsize = t->lsizenode;
  bool olddummy = isdummy(t);
  Node* nold = t->node;
  if (nasize > oldasize) setarrayvector(L, t, nasize);
  // create new hash part with appropriate size
  setnodevector(L, t, lnhsize);
  if (nasize < oldasize) {  // array part must shrink?
    t->sizearray = nasize;
    // re-insert elements from vanishing slice
    for (int i = nasize; i < oldasize; i++) {
      if (!ttisnil(&t->array[i])) setobjt2t(luaH_setnum(L, t, i + 1), &t->array[i]);
    }
    luaM_reallocvector(L, t->array, oldasize, nasize, TObject);
  }
  // re-insert elements from the old hash part
  if (!olddummy) {
    for (int i = twoto(oldlsize) - 1; i >= 0; i--) {
      Node* old = nold + i;
      if (!ttisnil(gval(old))) {
        TObject k;
        getnodekey(&k, old);
        setobjt2t(luaH_set(L, t, &k), gval(old));
      }
    }
    releasenodes(L, t, nold, oldlsize);
  }
}

// grows the table so that the key `ek' fits
static void rehash(lua_State* L, Table* t, const TObject* ek) {
  chargeslots(L, t->sizearray + sizenode(t));
  int nums[MAXBITS + 1];
  for (int i = 0; i <= MAXBITS; i++) nums[i] = 0;
  int nasize = 0, total = 0;
  // the array part slice by slice: nums[0] counts index 0 (key 1), nums[b]
  // the indices 2^(b-1) .. 2^b - 1
  for (int b = 0, lo = 0; lo < t->sizearray; b++) {
    int hi = (b == 0) ? 1 : 2 * lo;
    if (hi > t->sizearray) hi = t->sizearray;
    int used = 0;
    for (int i = lo; i < hi; i++) used += !ttisnil(&t->array[i]);
    nums[b] += used;
    nasize += used;
    lo = hi;
  }
  total = nasize;
  if (!isdummy(t)) {
    for (int i = sizenode(t) - 1; i >= 0; i--) {
      Node* n = gnode(t, i);
      if (!ttisnil(gval(n))) {
        TObject k;
        getnodekey(&k, n);
        nasize += countint(&k, nums);
        total++;
      }
    }
  }
  nasize += countint(ek, nums);
  total++;
  int na = 0;
  int inarray = computesizes(nums, nasize, &na);
  int nh = total - inarray;
  int lnh = (nh == 0) ? 0 : luaO_log2(static_cast<unsigned int>(nh - 1)) + 1;
  if (nh == 1) lnh = 1;  // a single hashed key still gets room to grow
  resize(L, t, na, lnh);
}

// a table whose nodes follow its header in one block (same byte count as two blocks)
static Table* newwithnodes(lua_State* L, int lnhash) {
  int n = twoto(lnhash);
  void* block = luaM_malloc(L, sizeof(Table) + static_cast<size_t>(n) * sizeof(Node));
  luaM_addcount(G(L), static_cast<lu_mem>(n) * (NODECHARGE - sizeof(Node)));
  Table* t = static_cast<Table*>(block);
  luaC_link(L, valtogco(t), LUA_TTABLE);
  t->marked |= (1 << INLINENODESBIT);
  initnodes(t, inlinenodes(t), lnhash);
  return t;
}

Table* luaH_new(lua_State* L, int narray, int lnhash) {
  bool inl = lnhash > 0 && lnhash <= MAXINLINEBITS;
  Table* t = inl ? newwithnodes(L, lnhash) : luaM_new(L, Table);
  if (!inl) luaC_link(L, valtogco(t), LUA_TTABLE);
  const TObject* mt = &G(L)->typemeta[LUA_TTABLE];
  t->metatable = ttistable(mt) ? hvalue(mt) : NULL;
  t->flags = static_cast<lu_byte>(~0);
  // temporary values (kept only if some malloc fails)
  t->array = NULL;
  t->sizearray = 0;
  t->gclist = NULL;
  if (!inl) {
    t->lsizenode = 0;
    t->node = G(L)->dummynode;
    t->firstfree = NULL;
  }
  setarrayvector(L, t, narray);
  if (!inl) setnodevector(L, t, lnhash);
  return t;
}

size_t luaH_partsize(const Table* t) {
  size_t s = sizeof(TObject) * static_cast<size_t>(t->sizearray);
  if (!isdummy(t)) s += NODECHARGE * static_cast<size_t>(sizenode(t));
  return s;
}

void luaH_free(lua_State* L, Table* t) {
  int ninline = 0;  // nodes in the header's block
  bool inuse = false;  // ... and still the hash part
  if (hasinlinenodes(t)) {
    inuse = t->node == inlinenodes(t);
    ninline = twoto(inuse ? t->lsizenode : inlinenodes(t)->i_val.nodekey);
  }
  if (!isdummy(t) && !inuse) freenodes(L, t->node, sizenode(t));
  luaM_freearray(L, t->array, t->sizearray, TObject);
  luaM_free(L, t, sizeof(Table) + static_cast<size_t>(ninline) * sizeof(Node));
  // the block's nodes were counted at NODECHARGE while in use, not at all after
  if (inuse)
    luaM_subcount(G(L), static_cast<lu_mem>(ninline) * (NODECHARGE - sizeof(Node)));
  else
    luaM_addcount(G(L), static_cast<lu_mem>(ninline) * sizeof(Node));
}

// a never-used node, searched downwards from `firstfree'; NULL when the hash part is full
static Node* getfreepos(Table* t) {
  while (t->firstfree > t->node) {
    t->firstfree--;
    if (gkeytt(t->firstfree) == LUA_TNIL) return t->firstfree;
  }
  return NULL;
}

// inserts a new key; the key must not be present. The hash part may fill up
// completely: it grows only when a colliding key finds no free node.
static TObject* newkey(lua_State* L, Table* t, const TObject* key) {
  if (isdummy(t)) {
    rehash(L, t, key);
    return luaH_set(L, t, key);
  }
  Node* mp = mainposition(t, key);
  if (!ttisnil(gval(mp))) {  // main position is not free?
    Node* n = getfreepos(t);
    if (n == NULL) {  // no free node: grow, then insert into the new parts
      rehash(L, t, key);
      return luaH_set(L, t, key);
    }
    TObject mpkey;
    getnodekey(&mpkey, mp);
    Node* othern = mainposition(t, &mpkey);  // main position of colliding node
    if (othern != mp) {  // is colliding node out of its main position?
      // yes; move colliding node into free position
      while (othern + gnext(othern) != mp) othern += gnext(othern);  // find previous
      setgnext(othern, static_cast<int>(n - othern));  // redo the chain with `n' in place of `mp'
      *n = *mp;  // copy colliding node into free pos. (its link is rebased)
      if (gnext(mp) != 0) setgnext(n, gnext(mp) + static_cast<int>(mp - n));
      setgnext(mp, 0);  // now `mp' is free
      setnilvalue(gval(mp));
    } else {  // colliding node is in its own main position
      // new node will go into free position, chained after `mp'
      setgnext(n, gnext(mp) != 0 ? static_cast<int>(mp + gnext(mp) - n) : 0);
      setgnext(mp, static_cast<int>(n - mp));
      mp = n;
    }
  }
  setnodekey(mp, key);
  return gval(mp);
}

// generic search function
static const TObject* luaH_getany(Table* t, const TObject* key) {
  if (ttisnil(key) || isdummy(t)) return &luaO_nilobject;
  Node* n = mainposition(t, key);
  for (;;) {
    TObject k;
    getnodekey(&k, n);
    if (luaO_rawequalObj(&k, key)) return gval(n);
    if (gnext(n) == 0) return &luaO_nilobject;
    n += gnext(n);
  }
}

const TObject* luaH_getnum(Table* t, int key) {
  if (static_cast<unsigned int>(key) - 1u < static_cast<unsigned int>(t->sizearray))
    return &t->array[key - 1];
  if (isdummy(t)) return &luaO_nilobject;
  lua_Number nk = static_cast<lua_Number>(key);
  Node* n = hashnum(t, nk);
  for (;;) {
    if (gkeytt(n) == LUA_TNUMBER && gkeyval(n).n == nk) return gval(n);
    if (gnext(n) == 0) return &luaO_nilobject;
    n += gnext(n);
  }
}

const TObject* luaH_getwstr(Table* t, TString* key) {
  if (isdummy(t)) return &luaO_nilobject;
  Node* n = hashpow2(t, key->tsv.hash);
  for (;;) {
    if (gkeytt(n) == LUA_TWSTRING && gkeyval(n).gc == reinterpret_cast<GCObject*>(key)) return gval(n);
    if (gnext(n) == 0) return &luaO_nilobject;
    n += gnext(n);
  }
}

const TObject* luaH_get(Table* t, const TObject* key) {
  switch (ttype(key)) {
    case LUA_TSTRING:
      return luaH_getstr(t, tsvalue(key));
    case LUA_TWSTRING:
      return luaH_getwstr(t, tsvalue(key));
    case LUA_TNUMBER: {
      lua_Number n = nvalue(key);
      if (n >= -2147483648.0 && n <= 2147483647.0) {
        int k = static_cast<int>(n);
        if (static_cast<lua_Number>(k) == n) return luaH_getnum(t, k);
      }
      return luaH_getany(t, key);
    }
    default:
      return luaH_getany(t, key);
  }
}

TObject* luaH_set(lua_State* L, Table* t, const TObject* key) {
  const TObject* p = luaH_get(t, key);
  t->flags = 0;
  if (p != &luaO_nilobject) return const_cast<TObject*>(p);
  if (ttisnil(key)) luaG_runerror(L, "table index is nil");
  if (ttisnumber(key) && nvalue(key) != nvalue(key)) luaG_runerror(L, "table index is NaN");
  return newkey(L, t, key);
}

TObject* luaH_setnum(lua_State* L, Table* t, int key) {
  const TObject* p = luaH_getnum(t, key);
  t->flags = 0;
  if (p != &luaO_nilobject) return const_cast<TObject*>(p);
  TObject k;
  setnvalue(&k, static_cast<lua_Number>(key));
  return newkey(L, t, &k);
}
