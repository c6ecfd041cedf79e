// String table (keeps all strings handled by the runtime, narrow and wide).
#include "lua/core/lstring.h"

#include <cstring>

#include "lua/core/ldebug.h"
#include "lua/core/lgc.h"
#include "lua/core/lmem.h"
#include "lua/core/lstate.h"

void luaS_freeall(lua_State* L) {
  luaM_freearray(L, G(L)->strt.hash, G(L)->strt.size, TString*);
}

void luaS_fix(TString* s) { s->tsv.marked |= (1 << FIXEDBIT); }

void luaS_resize(lua_State* L, int newsize) {
  GCObject** newhash = luaM_newvector(L, newsize, GCObject*);
  stringtable* tb = &G(L)->strt;
  for (int i = 0; i < newsize; i++) newhash[i] = NULL;
  // rehash
  for (int i = 0; i < tb->size; i++) {
    GCObject* p = tb->hash[i];
    while (p) {
      GCObject* next = p->gch.next;
      lu_hash h = gcotots(p)->tsv.hash;
      int h1 = static_cast<int>(h & static_cast<lu_hash>(newsize - 1));
      p->gch.next = newhash[h1];
      newhash[h1] = p;
      p = next;
    }
  }
  luaM_freearray(L, tb->hash, tb->size, TString*);
  tb->size = newsize;
  tb->hash = newhash;
}

static void linkstring(lua_State* L, TString* ts, lu_hash h) {
  stringtable* tb = &G(L)->strt;
  h = h & static_cast<lu_hash>(tb->size - 1);
  ts->tsv.next = tb->hash[h];  // chain new entry
  tb->hash[h] = valtogco(ts);
  tb->nuse++;
  if (tb->nuse > static_cast<lu_int32>(tb->size) && tb->size <= 0x3FFFFFFE)
    luaS_resize(L, tb->size * 2);  // too crowded
}

static void checklen(lua_State* L, size_t l, size_t unit) {
  if (l >= (0xFFFFFFFCu - sizeof(TString)) / unit - 1) luaM_realloc(L, NULL, 0, 0xFFFFFFFFu);
}

static lu_hash hashbytes(const char* str, size_t l) {
  lu_hash h = static_cast<lu_hash>(l);  // seed
  size_t step = (l >> 5) + 1;  // if string is too long, don't hash all its chars
  for (size_t l1 = l; l1 >= step; l1 -= step)
    h = h ^ ((h << 5) + (h >> 2) + static_cast<unsigned char>(str[l1 - 1]));
  return h;
}

// Strings whose hashes collide share a chain, which every new string of that hash walks:
// a script that makes many of them walks long chains, which count toward the count hook.
constexpr size_t kChainStepsPerInstruction = 4;

[[gnu::cold, gnu::noinline]] static void chargelongchain(lua_State* L, size_t steps) {
  luaG_chargelater(L, steps / kChainStepsPerInstruction);
}

// kept inline: every new string comes through here
[[gnu::always_inline]] static inline void chargechain(lua_State* L, size_t steps) {
  if (__builtin_expect(steps >= kChainStepsPerInstruction, 0)) chargelongchain(L, steps);
}

// the narrow string of these bytes already in the table, or NULL
[[gnu::always_inline]] static inline TString* findstring(lua_State* L, const char* str, size_t l, lu_hash h) {
  stringtable* tb = &G(L)->strt;
  size_t steps = 0;
  TString* found = NULL;
  for (GCObject* o = tb->hash[h & static_cast<lu_hash>(tb->size - 1)]; o != NULL; o = o->gch.next, steps++) {
    TString* ts = gcotots(o);
    // an empty string's bytes may come from no buffer at all: nothing to compare
    if (ts->tsv.tt == LUA_TSTRING && ts->tsv.len == l && (l == 0 || memcmp(str, getstr(ts), l) == 0)) {
      found = ts;
      break;
    }
  }
  chargechain(L, steps);
  return found;
}

TString* luaS_newblank(lua_State* L, size_t l) {
  checklen(L, l, 1);
  TString* ts = cast(TString*, luaM_malloc(L, sizestring(l)));
  ts->tsv.len = static_cast<lu_int32>(l);
  ts->tsv.hash = 0;
  ts->tsv.marked = 0;
  ts->tsv.tt = LUA_TSTRING;
  ts->tsv.reserved = 0;
  luaS_blankbytes(ts)[l] = '\0';
  return ts;
}

void luaS_freeblank(lua_State* L, TString* ts) { luaM_free(L, ts, sizestring(ts->tsv.len)); }

TString* luaS_intern(lua_State* L, TString* ts) {
  size_t l = ts->tsv.len;
  lu_hash h = hashbytes(getstr(ts), l);
  if (TString* old = findstring(L, getstr(ts), l, h)) {
    luaS_freeblank(L, ts);
    return old;
  }
  ts->tsv.hash = h;
  linkstring(L, ts, h);
  return ts;
}

TString* luaS_newlstr(lua_State* L, const char* str, size_t l) {
  lu_hash h = hashbytes(str, l);
  if (TString* old = findstring(L, str, l, h)) return old;
  TString* ts = luaS_newblank(L, l);
  if (l) memcpy(luaS_blankbytes(ts), str, l);
  ts->tsv.hash = h;
  linkstring(L, ts, h);
  return ts;
}

TString* luaS_newlwstr(lua_State* L, const lua_WChar* str, size_t l) {
  lu_hash h = static_cast<lu_hash>(l);
  size_t step = (l >> 5) + 1;
  for (size_t l1 = l; l1 >= step; l1 -= step) h = h ^ ((h << 5) + (h >> 2) + str[l1 - 1]);
  stringtable* tb = &G(L)->strt;
  size_t steps = 0;
  for (GCObject* o = tb->hash[h & static_cast<lu_hash>(tb->size - 1)]; o != NULL; o = o->gch.next, steps++) {
    TString* ts = gcotots(o);
    if (ts->tsv.tt == LUA_TWSTRING && ts->tsv.len == l &&
        (l == 0 || memcmp(str, getwstr(ts), l * sizeof(lua_WChar)) == 0)) {
      chargechain(L, steps);
      return ts;
    }
  }
  chargechain(L, steps);
  checklen(L, l, sizeof(lua_WChar));
  TString* ts = cast(TString*, luaM_malloc(L, sizewstring(l)));
  ts->tsv.len = static_cast<lu_int32>(l);
  ts->tsv.hash = h;
  ts->tsv.marked = 0;
  ts->tsv.tt = LUA_TWSTRING;
  ts->tsv.reserved = 0;
  lua_WChar* dst = reinterpret_cast<lua_WChar*>(ts + 1);
  if (l) memcpy(dst, str, l * sizeof(lua_WChar));
  dst[l] = 0;
  linkstring(L, ts, h);
  return ts;
}

size_t luaS_wstrlen(const lua_WChar* s) {
  size_t n = 0;
  while (s[n] != 0) n++;
  return n;
}

Udata* luaS_newudata(lua_State* L, size_t s) {
  s = (s + 1) & ~static_cast<size_t>(1);  // even lengths; bit 0 marks a boxed pointer
  if (s >= 0xFFFFFFFCu - sizeof(Udata)) luaM_realloc(L, NULL, 0, 0xFFFFFFFFu);
  Udata* u = cast(Udata*, luaM_malloc(L, sizeudata(s)));
  u->uv.marked = (1 << 1);  // is not finalized
  u->uv.tt = LUA_TUSERDATA;
  u->uv.len = static_cast<lu_int32>(s);
  const TObject* mt = &G(L)->typemeta[LUA_TUSERDATA];
  u->uv.metatable = ttistable(mt) ? hvalue(mt) : NULL;
  // chain it on udata list
  u->uv.next = G(L)->rootudata;
  G(L)->rootudata = valtogco(u);
  return u;
}

size_t luaS_udatasize(const Udata* u) {
  // a boxed pointer records length 1 but holds a whole pointer
  return (u->uv.len & 1) ? sizeudata(sizeof(void*)) : sizeudata(u->uv.len);
}
