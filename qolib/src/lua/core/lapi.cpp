// The public native interface.
#include <climits>
#include <cstring>

#include "lua/core/ldebug.h"
#include "lua/core/ldo.h"
#include "lua/core/lfunc.h"
#include "lua/core/lgc.h"
#include "lua/core/lmem.h"
#include "lua/core/lstate.h"
#include "lua/core/lstring.h"
#include "lua/core/ltable.h"
#include "lua/core/ltm.h"
#include "lua/core/lua.h"
#include "lua/core/lvm.h"

// every push makes room for itself; the frame limit is not raised
static inline void api_reserve(lua_State* L) {
  // Growing can move the whole stack, so callers reserve before they turn an index into a stack
  // address, or keep only addresses that lie outside the stack.
  if (L->top >= L->stack_last) luaD_growstack(L, 1);
}

static inline void api_incr_top(lua_State* L) { L->top++; }

// address of an index; NULL for no value
static TObject* index2adr(lua_State* L, int idx) {
  // Positive indices count up from base: with three values in the frame, 3 is the top one and 4
  // gives NULL.
  if (idx > 0) {
    StkId o = L->base + (idx - 1);
    return (o < L->top) ? o : NULL;
  }
  // Negative indices count down from top, so -1 is the last value pushed. Nothing compares the
  // result with base; the caller must stay inside its own frame.
  if (idx > LUA_REGISTRYINDEX) return L->top + idx;
  if (idx == LUA_REGISTRYINDEX) return registry(L);
  if (idx == LUA_GLOBALSINDEX) return gt(L);
  // The distance below LUA_REGISTRYINTBASE is an integer key in the registry: LUA_REGISTRYINTBASE
  // - 5 reads element 5. This test must precede the upvalue case, which would otherwise take these
  // indices too.
  if (idx < LUA_REGISTRYINTBASE) {
    // read-only: an absent element is the shared nil object
    return const_cast<TObject*>(luaH_getnum(hvalue(registry(L)), LUA_REGISTRYINTBASE - idx));
  }
  // What remains names an upvalue of the running function, which sits just under base:
  // LUA_GLOBALSINDEX - 1 is the first. A Lua function, or a number past the last upvalue, gives
  // NULL.
  TObject* func = L->base - 1;
  int n = LUA_GLOBALSINDEX - idx;
  if (!ttisfunction(func) || !clvalue(func)->c.isC) return NULL;
  return (n <= clvalue(func)->c.nupvalues) ? &clvalue(func)->c.upvalue[n - 1] : NULL;
}

// Spares readers the NULL test by giving nil for a missing value. The result may be the shared nil
// object, so nothing may be written through it.
static const TObject* indexro(lua_State* L, int idx) {
  const TObject* o = index2adr(L, idx);
  return o ? o : &luaO_nilobject;
}

int lua_checkstack(lua_State* L, int size) {
  // The limit applies to the values already in the frame plus the request, and a refusal leaves
  // the stack untouched.
  if (size < 0 || (L->top - L->base + size) > LUAI_MAXSTACKFRAME) return 0;  // stack overflow
  luaD_checkstack(L, size);
  // The frame's own limit is raised as well, so that it covers the slots just promised to the
  // caller.
  if (L->ci->top < L->top + size) L->ci->top = L->top + size;
  return 1;
}

void lua_xmove(lua_State* from, lua_State* to, int n) {
  if (from == to || n <= 0) return;
  luaD_checkstack(to, n);
  // The source's top drops first, yet the values above it stay intact because nothing else runs on
  // that stack before they are copied. Copying upward keeps their order.
  from->top -= n;
  for (int i = 0; i < n; i++) {
    setobj2s(to->top, from->top + i);
    api_incr_top(to);
  }
}

lua_CFunction lua_atpanic(lua_State* L, lua_CFunction panicf) {
  lua_CFunction old = G(L)->panic;
  // Passing NULL only reads the current handler; it cannot clear one.
  if (panicf) G(L)->panic = panicf;  // the panic function is called unchecked
  return old;
}

lua_State* lua_newthread(lua_State* L) {
  // The collection comes first because a new thread is anchored nowhere until it is pushed.
  luaC_checkGC(L);
  api_reserve(L);
  lua_State* L1 = luaE_newthread(L);
  setthvalue(L->top, L1);
  api_incr_top(L);
  return L1;
}

// ======================================================================
// basic stack manipulation
// ======================================================================

int lua_gettop(lua_State* L) { return static_cast<int>(L->top - L->base); }

void lua_settop(lua_State* L, int idx) {
  if (idx >= 0) {
    // With two values and idx 5 this is 3, and the loop below fills three slots with nil. Base and
    // top are read afresh there, since making room may have moved them.
    ptrdiff_t need = (L->base + idx) - L->top;
    if (need > 0) luaD_checkstack(L, static_cast<int>(need));
    while (L->top < L->base + idx) setnilvalue(L->top++);
    L->top = L->base + idx;
  } else {
    // -1 changes nothing and -3 drops two values.
    L->top += idx + 1;  // `subtract' index (index is negative)
  }
}

// a stack slot of the current frame (not a pseudo-index), or NULL
static StkId stackslot(lua_State* L, int idx) {
  // The registry, the globals and upvalues have addresses outside the frame, so they come out as
  // NULL and cannot be shifted like stack slots.
  StkId p = index2adr(L, idx);
  return (p != NULL && p >= L->base && p < L->top) ? p : NULL;
}

void lua_remove(lua_State* L, int idx) {
  StkId p = stackslot(L, idx);
  if (p == NULL) return;
  while (++p < L->top) setobjs2s(p - 1, p);
  L->top--;
}

void lua_insert(lua_State* L, int idx) {
  StkId p = stackslot(L, idx);
  if (p == NULL) return;
  // Works from the top down so that no value is overwritten before it is copied. The slot at top
  // serves as scratch space: inserting at 1 turns a b c into a a b c, and the last line then
  // copies c down to give c a b.
  for (StkId q = L->top; q > p; q--) setobjs2s(q, q - 1);
  setobjs2s(p, L->top);
}

void lua_replace(lua_State* L, int idx) {
  TObject* o = index2adr(L, idx);
  // The shared nil object stands for an absent registry element, and writing to it would change
  // nil everywhere. The value is popped even when there is no target.
  if (o != NULL && o != &luaO_nilobject) setobj(o, L->top - 1);
  L->top--;
}

void lua_pushvalue(lua_State* L, int idx) {
  api_reserve(L);
  setobj2s(L->top, indexro(L, idx));
  api_incr_top(L);
}

// ======================================================================
// access functions (stack -> C)
// ======================================================================

int lua_type(lua_State* L, int idx) {
  StkId o = index2adr(L, idx);
  // An index above the top gives LUA_TNONE, which differs from LUA_TNIL for a slot that holds nil.
  return (o == NULL) ? LUA_TNONE : ttype(o);
}

const char* lua_typename(lua_State*, int t) {
  if (t == LUA_TNONE) return "no value";
  if (t < 0 || t > LUA_TUPVAL) return "?";
  return luaT_typenames[t];
}

int lua_iscfunction(lua_State* L, int idx) {
  StkId o = index2adr(L, idx);
  return (o == NULL) ? 0 : iscfunction(o);
}

int lua_isnumber(lua_State* L, int idx) {
  TObject n;
  const TObject* o = index2adr(L, idx);
  // A numeric string counts as a number. Its conversion goes to the local n, so the stack keeps
  // the string.
  return (o != NULL && tonumber(L, o, &n));
}

int lua_isstring(lua_State* L, int idx) {
  int t = lua_type(L, idx);
  return (t == LUA_TSTRING || t == LUA_TNUMBER || t == LUA_TWSTRING);
}

int lua_isuserdata(lua_State* L, int idx) {
  const TObject* o = index2adr(L, idx);
  return (o != NULL && (ttisuserdata(o) || ttislightuserdata(o)));
}

int lua_rawequal(lua_State* L, int index1, int index2) {
  StkId o1 = index2adr(L, index1);
  StkId o2 = index2adr(L, index2);
  // A missing value equals nothing, not even another missing value.
  return (o1 == NULL || o2 == NULL) ? 0 : luaO_rawequalObj(o1, o2);
}

int lua_equal(lua_State* L, int index1, int index2) {
  StkId o1 = index2adr(L, index1);
  StkId o2 = index2adr(L, index2);
  // Unlike lua_rawequal, this may run an equality metamethod and so may raise an error.
  return (o1 == NULL || o2 == NULL) ? 0 : equalobj(L, o1, o2);
}

int lua_lessthan(lua_State* L, int index1, int index2) {
  StkId o1 = index2adr(L, index1);
  StkId o2 = index2adr(L, index2);
  return (o1 == NULL || o2 == NULL) ? 0 : luaV_lessthan(L, o1, o2);
}

[[gnu::noinline]] static lua_Number tonumberslow(lua_State* L, int idx) {
  TObject n;
  const TObject* o = index2adr(L, idx);
  // The result is read through o because tonumber points o at n after converting a string; for a
  // number, o stays on its slot.
  if (o != NULL && tonumber(L, o, &n)) return nvalue(o);
  return 0;
}

lua_Number lua_tonumber(lua_State* L, int idx) {
  // an argument that is a number already: the call of every math function
  if (idx > 0) {
    StkId o = L->base + (idx - 1);
    if (o < L->top && ttisnumber(o)) return nvalue(o);
  }
  return tonumberslow(L, idx);
}

int lua_toboolean(lua_State* L, int idx) {
  const TObject* o = index2adr(L, idx);
  // Only nil, false and a missing value are false; zero and the empty string are true.
  return (o != NULL) && !l_isfalse(o);
}

// Converts a number in place, so the slot holds a string afterwards. Doing that to a key during a
// lua_next walk would make the next step look up the wrong key. The pointer is good only while the
// string stays reachable.
const char* lua_tostring(lua_State* L, int idx) {
  StkId o = index2adr(L, idx);
  if (o == NULL || o == &luaO_nilobject) return NULL;
  if (ttisstring(o)) return svalue(o);
  // Reached only when the slot holds no string yet, since the conversion may allocate one.
  luaC_checkGC(L);
  o = index2adr(L, idx);  // a collection may have shrunk the stack
  return luaV_tostring(L, o) ? svalue(o) : NULL;
}

const lua_WChar* lua_towstring(lua_State* L, int idx) {
  StkId o = index2adr(L, idx);
  if (o == NULL || o == &luaO_nilobject) return NULL;
  if (ttiswstring(o)) return wsvalue(o);
  // A narrow string is not widened: only a wide string or a number gives a result.
  if (!ttisnumber(o)) return NULL;
  luaC_checkGC(L);
  o = index2adr(L, idx);
  return luaV_towstring(L, o) ? wsvalue(o) : NULL;
}

uint32_t lua_strlen(lua_State* L, int idx) {
  StkId o = index2adr(L, idx);
  if (o == NULL || o == &luaO_nilobject) return 0;
  if (ttisstring(o) || ttiswstring(o)) return tsvalue(o)->tsv.len;
  // A number is turned into its string in the slot, as lua_tostring does, so the two agree on the
  // text.
  if (ttisnumber(o) && luaV_tostring(L, o)) return tsvalue(o)->tsv.len;
  return 0;
}

char* lua_copystring(lua_State* L, int idx, char* buffer) {
  const char* s = lua_tostring(L, idx);
  uint32_t len = lua_strlen(L, idx);
  // The buffer must hold the length plus one byte for the closing zero. When the value has no
  // string form, the buffer is left as it was.
  if (s) memcpy(buffer, s, static_cast<size_t>(len) + 1);
  return buffer;
}

lua_CFunction lua_tocfunction(lua_State* L, int idx) {
  StkId o = index2adr(L, idx);
  return (o == NULL || !iscfunction(o)) ? NULL : clvalue(o)->c.f;
}

void* lua_touserdata(lua_State* L, int idx) {
  StkId o = index2adr(L, idx);
  if (o == NULL) return NULL;
  switch (ttype(o)) {
    case LUA_TUSERDATA: {
      Udata* u = uvalue(o);
      // lua_boxpointer sets the length to 1, and the odd bit says that the block holds a pointer.
      // The caller then gets that pointer rather than the block's own address.
      if (u->uv.len & 1) {  // a boxed pointer
        void* p;
        memcpy(&p, u + 1, sizeof(p));
        return p;
      }
      return u + 1;
    }
    case LUA_TLIGHTUSERDATA:
      return pvalue(o);
    default:
      return NULL;
  }
}

lua_State* lua_tothread(lua_State* L, int idx) {
  StkId o = index2adr(L, idx);
  return (o == NULL || !ttisthread(o)) ? NULL : thvalue(o);
}

const void* lua_topointer(lua_State* L, int idx) {
  StkId o = index2adr(L, idx);
  if (o == NULL) return NULL;
  switch (ttype(o)) {
    case LUA_TTABLE:
      return hvalue(o);
    case LUA_TFUNCTION:
      return clvalue(o);
    case LUA_TTHREAD:
      return thvalue(o);
    case LUA_TUSERDATA:
    case LUA_TLIGHTUSERDATA:
      // A boxed pointer is therefore identified by what it points to, not by its box.
      return lua_touserdata(L, idx);
    default:
      return NULL;
  }
}

// ======================================================================
// push functions (C -> stack)
// ======================================================================

void lua_pushnil(lua_State* L) {
  api_reserve(L);
  setnilvalue(L->top);
  api_incr_top(L);
}

void lua_pushnumber(lua_State* L, lua_Number n) {
  api_reserve(L);
  setnvalue(L->top, n);
  api_incr_top(L);
}

void lua_pushlstring(lua_State* L, const char* s, size_t len) {
  // The collection must come before the reserve: it may shrink the stack and take away the slot
  // just reserved.
  luaC_checkGC(L);
  api_reserve(L);
  {
    const luaM_CollectableAlloc collectable(G(L));
    setsvalue2s(L->top, luaS_newlstr(L, s, len));
  }
  api_incr_top(L);
}

void lua_pushrep(lua_State* L, const char* s, size_t l, size_t n) {
  luaC_checkGC(L);
  api_reserve(L);
  // Zero is settled first, which also keeps the division from having a zero divisor. A product
  // that would wrap becomes the largest size_t instead, so the size checks below refuse it.
  const size_t total = (l == 0 || n == 0) ? 0 : n > (~size_t(0)) / l ? ~size_t(0) : l * n;
  // Refused as the pieces of a buffer would have been: at the state's ceiling first.
  if (G(L)->memLimit != 0 && total > G(L)->memLimit) luaG_memlimiterror(L);
  // Leaves room for the string header on top of the bytes.
  if (total >= 0xFFFFFFFDu - sizeof(TString)) luaG_runerror(L, "string size overflow");
  TString* blank;
  {
    const luaM_CollectableAlloc collectable(G(L));
    // Until luaS_intern is called the string belongs to this function alone, so every way out
    // before that has to release it.
    blank = luaS_newblank(L, total);
  }
  char* out = luaS_blankbytes(blank);
  // A copy of `bytes' bytes, charged a piece at a time when the string is long.
  const auto copy = [L, total](char* to, const char* from, size_t bytes) {
    for (size_t at = 0; at < bytes; at += LUA_CHARGEPIECE) {
      const size_t part = bytes - at < LUA_CHARGEPIECE ? bytes - at : LUA_CHARGEPIECE;
      // Tests the whole length, not the piece: short strings are not charged at all, while a long
      // one pays for its last partial piece too. The charge may raise an error, which is why the
      // copying sits inside a try block.
      if (total >= LUA_CHARGEPIECE) lua_chargebytes(L, part);
      memcpy(to + at, from + at, part);
    }
  };
  try {
    if (total > 0) copy(out, s, l);
    // The copies made so far, doubled: `done' stays a whole number of copies until the
    // last piece, so each piece starts where a copy starts.
    for (size_t done = l; done < total;) {
      // For three bytes repeated five times, done goes 3, 6, 12, 15. A piece is never longer than
      // what is done, so source and target do not overlap.
      const size_t piece = done < total - done ? done : total - done;
      copy(out + done, out, piece);
      done += piece;
    }
  } catch (...) {  // stopped part way: the string was never linked
    luaS_freeblank(L, blank);
    throw;
  }
  // The slot takes the string that luaS_intern returns, and blank is not used afterwards.
  setsvalue2s(L->top, luaS_intern(L, blank));
  api_incr_top(L);
}

void lua_pushstring(lua_State* L, const char* s) {
  if (s == NULL)
    lua_pushnil(L);
  else
    lua_pushlstring(L, s, strlen(s));
}

void lua_pushlwstring(lua_State* L, const lua_WChar* s, uint32_t len) {
  luaC_checkGC(L);
  api_reserve(L);
  setwsvalue(L->top, luaS_newlwstr(L, s, len));
  api_incr_top(L);
}

void lua_pushwstring(lua_State* L, const lua_WChar* s) {
  if (s == NULL)
    lua_pushnil(L);
  else
    lua_pushlwstring(L, s, static_cast<uint32_t>(luaS_wstrlen(s)));
}

const char* lua_pushvfstring(lua_State* L, const char* fmt, va_list argp) {
  luaC_checkGC(L);
  api_reserve(L);
  return luaO_pushvfstring(L, fmt, argp);
}

const char* lua_pushfstring(lua_State* L, const char* fmt, ...) {
  luaC_checkGC(L);
  api_reserve(L);
  va_list argp;
  va_start(argp, fmt);
  const char* ret = luaO_pushvfstring(L, fmt, argp);
  va_end(argp);
  return ret;
}

void lua_pushcclosure(lua_State* L, lua_CFunction fn, int n) {
  luaC_checkGC(L);
  api_reserve(L);
  Closure* cl = luaF_newCclosure(L, n);
  cl->c.f = fn;
  // The n values become the closure's upvalues and leave the stack. They stay readable above the
  // lowered top, and the order is kept: after pushing a and b, a is upvalue 1. The closure then
  // lands where a was.
  L->top -= n;
  while (n--) setobj2n(&cl->c.upvalue[n], L->top + n);
  setclvalue(L->top, cl);
  api_incr_top(L);
}

void lua_pushboolean(lua_State* L, int b) {
  api_reserve(L);
  setbvalue(L->top, (b != 0));  // ensure that true is 1
  api_incr_top(L);
}

void lua_pushlightuserdata(lua_State* L, void* p) {
  api_reserve(L);
  setpvalue(L->top, p);
  api_incr_top(L);
}

int lua_pushthread(lua_State* L) {
  api_reserve(L);
  setthvalue(L->top, L);
  api_incr_top(L);
  // Tells the caller whether this is the state's main thread.
  return (G(L)->mainthread == L);
}

static int callfunctionpointer(lua_State* L) {
  // The target shares this call's frame, so it sees the caller's arguments and its results pass
  // straight through. Upvalue 1 is taken by the pointer itself.
  void* p = lua_touserdata(L, lua_upvalueindex(1));
  lua_CFunction f = reinterpret_cast<lua_CFunction>(p);
  return f(L);
}

void lua_pushfunctionpointer(lua_State* L, lua_CFunction f) {
  lua_pushlightuserdata(L, reinterpret_cast<void*>(f));
  lua_pushcclosure(L, callfunctionpointer, 1);
}

// ======================================================================
// get functions (Lua -> stack)
// ======================================================================

void lua_gettable(lua_State* L, int idx) {
  const TObject* t = indexro(L, idx);
  // The value is fetched before L->top is read for the store, because an index metamethod may run
  // and move the stack. The value then replaces the key.
  const TObject* v = luaV_gettable(L, t, L->top - 1, 0);
  setobj2s(L->top - 1, v);
}

void lua_rawget(lua_State* L, int idx) {
  const TObject* t = indexro(L, idx);
  if (!ttistable(t)) luaG_typeerror(L, t, "index");
  // No metamethod is consulted here, so an absent key simply gives nil.
  setobj2s(L->top - 1, luaH_get(hvalue(t), L->top - 1));
}

void lua_rawgeti(lua_State* L, int idx, int n) {
  api_reserve(L);
  const TObject* o = indexro(L, idx);
  if (!ttistable(o)) luaG_typeerror(L, o, "index");
  setobj2s(L->top, luaH_getnum(hvalue(o), n));
  api_incr_top(L);
}

void lua_newtable(lua_State* L) {
  luaC_checkGC(L);
  api_reserve(L);
  sethvalue(L->top, luaH_new(L, 0, 0));
  api_incr_top(L);
}

int lua_getmetatable(lua_State* L, int objindex) {
  api_reserve(L);
  const TObject* obj = index2adr(L, objindex);
  Table* mt = (obj == NULL) ? NULL : luaT_getmetatable(L, obj);
  // Nothing is pushed in this case, so the caller pops only after a result of 1.
  if (mt == NULL) return 0;
  sethvalue(L->top, mt);
  api_incr_top(L);
  return 1;
}

void lua_getfenv(lua_State* L, int idx) {
  api_reserve(L);
  const TObject* o = indexro(L, idx);
  // Anything but a Lua function gives the thread's global table.
  setobj2s(L->top, isLfunction(o) ? &clvalue(o)->l.g : gt(L));
  api_incr_top(L);
}

void lua_pushtypetable(lua_State* L, int tag) {
  api_reserve(L);
  // A tag out of range pushes nil, so the stack grows by one either way.
  if (tag >= 0 && tag < NUM_TYPEMETA)
    setobj2s(L->top, &G(L)->typemeta[tag])
  else
    setnilvalue(L->top);
  api_incr_top(L);
}

// Counts the values from element 1 up to the first nil and ignores any "n" field. With elements 1,
// 2 and 4 set, the result is 2.
int lua_rawcount(lua_State* L, int idx) {
  const TObject* t = indexro(L, idx);
  if (!ttistable(t)) return 0;
  Table* h = hvalue(t);
  const TObject* a = h->array;
  int size = h->sizearray;
  int n = 0;
  // four tags a step: lists are counted on every getn
  while (n + 4 <= size && !ttisnil(&a[n]) && !ttisnil(&a[n + 1]) && !ttisnil(&a[n + 2]) && !ttisnil(&a[n + 3]))
    n += 4;
  while (n < size && !ttisnil(&a[n])) n++;
  // Only a full array part can be continued by key size + 1 in the hash part. The INT_MAX bound
  // keeps n + 1 from overflowing.
  if (n == size) {  // the run may go on in the hash part
    while (n < INT_MAX && !ttisnil(luaH_getnum(h, n + 1))) n++;
  }
  return n;
}

void lua_pushfixedname(lua_State* L, int name) {
  api_reserve(L);
  setsvalue2s(L->top, G(L)->fixedname[name]);
  api_incr_top(L);
}

int lua_getmetaname(lua_State* L, int objindex, int name) {
  const TObject* obj = index2adr(L, objindex);
  Table* mt = (obj == NULL) ? NULL : luaT_getmetatable(L, obj);
  if (mt == NULL) return 0;
  const TObject* field = luaH_getstr(mt, G(L)->fixedname[name]);
  if (ttisnil(field)) return 0;
  // Reserving this late is harmless: field points into the metatable, which does not move with the
  // stack.
  api_reserve(L);
  setobj2s(L->top, field);
  api_incr_top(L);
  return 1;
}

int lua_getn(lua_State* L, int idx) {
  const TObject* t = indexro(L, idx);
  if (!ttistable(t)) return 0;
  Table* h = hvalue(t);
  const TObject* n = luaH_getstr(h, G(L)->fixedname[LUA_NAME_N]);
  // A number stored under "n" settles the size without looking at the elements.
  if (ttisnumber(n)) return luaO_num2int(nvalue(n));
  lua_Number max = 0;
  int scanned = 0;
  // Going down from the end, the first used slot is the largest used index of the array part. Gaps
  // do not matter: elements 1, 2 and 4 give 4, where lua_rawcount gives 2.
  for (int i = h->sizearray; i > 0; i--, scanned++) {
    if (!ttisnil(&h->array[i - 1])) {
      max = i;
      break;
    }
  }
  // An empty hash part points to a node shared by the whole state, so there is nothing to walk.
  if (h->node != G(L)->dummynode) {
    scanned += sizenode(h);
    for (int i = sizenode(h) - 1; i >= 0; i--) {
      Node* nd = gnode(h, i);
      // Hash keys have no order, so every node is looked at. Dead entries with a nil value are
      // skipped, and a live key 10 beats an array part that ends at 3.
      if (!ttisnil(gval(nd)) && gkeytt(nd) == LUA_TNUMBER && gkeyval(nd).n > max) max = gkeyval(nd).n;
    }
  }
  // The walk grows with the table: counted toward the count hook, a slot a sixteenth of
  // an instruction.
  if (scanned >= 16) lua_chargehook(L, scanned / 16);
  return luaO_num2int(max);
}

// ======================================================================
// set functions (stack -> Lua)
// ======================================================================

void lua_settable(lua_State* L, int idx) {
  const TObject* t = indexro(L, idx);
  // The key lies under the value. Both stay on the stack during the call, which keeps them
  // reachable while a metamethod runs or the table grows.
  luaV_settable(L, t, L->top - 2, L->top - 1);
  L->top -= 2;  // pop index and value
}

void lua_rawset(lua_State* L, int idx) {
  const TObject* t = indexro(L, idx);
  if (!ttistable(t)) luaG_typeerror(L, t, "index");
  // luaH_set finds or makes the slot, and the value is copied into it afterwards. No metamethod
  // runs.
  setobj2t(luaH_set(L, hvalue(t), L->top - 2), L->top - 1);
  L->top -= 2;
}

void lua_rawseti(lua_State* L, int idx, int n) {
  const TObject* o = indexro(L, idx);
  if (!ttistable(o)) luaG_typeerror(L, o, "index");
  setobj2t(luaH_setnum(L, hvalue(o), n), L->top - 1);
  L->top--;
}

int lua_setmetatable(lua_State* L, int objindex) {
  const TObject* obj = indexro(L, objindex);
  const TObject* mt = L->top - 1;
  int res = 0;
  if (ttistable(obj) || ttisuserdata(obj)) {
    // Anything but a table, such as nil, puts back the state's default metatable.
    Table* t = ttistable(mt) ? hvalue(mt) : hvalue(&G(L)->_defaultmeta);
    luaT_setmetatable(G(L), obj, t);
    res = 1;
  }
  // The value is popped even when the object can take no metatable of its own and the result is 0.
  L->top--;
  return res;
}

int lua_setfenv(lua_State* L, int idx) {
  const TObject* o = indexro(L, idx);
  int res = 0;
  // A C function has no environment to set here; the table is still popped and the result is 0.
  if (isLfunction(o) && ttistable(L->top - 1)) {
    setobj(&clvalue(o)->l.g, L->top - 1);
    res = 1;
  }
  L->top--;
  return res;
}

void lua_settypetable(lua_State* L, int tag) {
  if (ttistable(L->top - 1) && tag >= 0 && tag < NUM_TYPEMETA) setobj(&G(L)->typemeta[tag], L->top - 1);
  L->top--;
}

// ======================================================================
// `load' and `call' functions (run Lua code)
// ======================================================================

void lua_call(lua_State* L, int nargs, int nresults) {
  // The function lies under its arguments: with two of them it is at top - 3. An error is not
  // caught here and passes on to the nearest protected call.
  StkId func = L->top - (nargs + 1);
  luaD_call(L, func, nresults);
}

struct CallS {  // data to `f_call'
  StkId func;
  int nresults;
};

static void f_call(lua_State* L, void* ud) {
  CallS* c = static_cast<CallS*>(ud);
  luaD_call(L, c->func, c->nresults);
}

int lua_pcall(lua_State* L, int nargs, int nresults, int errfunc) {
  ptrdiff_t func = 0;
  if (errfunc != 0) {
    StkId o = index2adr(L, errfunc);
    // Kept as an offset rather than an address, since the stack may move during the call. Zero
    // means that there is no handler.
    if (o != NULL) func = savestack(L, o);
  }
  CallS c;
  c.func = L->top - (nargs + 1);  // function to be called
  c.nresults = nresults;
  // The function's own offset marks how far the stack is cut back after an error.
  return luaD_pcall(L, f_call, &c, savestack(L, c.func), func);
}

struct CCallS {  // data to `f_Ccall'
  lua_CFunction func;
  void* ud;
};

static void f_Ccall(lua_State* L, void* ud) {
  CCallS* c = static_cast<CCallS*>(ud);
  // The closure is made inside the protected call, so running out of memory here comes back as a
  // status code instead of an unprotected error.
  Closure* cl = luaF_newCclosure(L, 0);
  cl->c.f = c->func;
  api_reserve(L);
  setclvalue(L->top, cl);  // push function
  api_incr_top(L);
  api_reserve(L);
  setpvalue(L->top, c->ud);  // push only argument
  api_incr_top(L);
  luaD_call(L, L->top - 2, 0);
}

int lua_cpcall(lua_State* L, lua_CFunction func, void* ud) {
  CCallS c;
  c.func = func;
  c.ud = ud;
  // The current top is the level to return to, since neither the function nor its argument is
  // pushed yet.
  return luaD_pcall(L, f_Ccall, &c, savestack(L, L->top), 0);
}

static int load(lua_State* L, lua_Chunkreader reader, void* data, const char* chunkname, int wide) {
  if (!chunkname) chunkname = "?";
  ZIO z;
  luaZ_init(&z, reader, data, chunkname);
  // Must be set before the lookahead, which already reads from the stream.
  z.wide = wide;
  int c = luaZ_lookahead(&z);
  // A first character of 0x1B, the escape that opens Lua's binary signature, selects the
  // precompiled loader; other input is parsed as source.
  return luaD_protectedparser(L, &z, (c == 0x1B));
}

int lua_load(lua_State* L, lua_Chunkreader reader, void* data, const char* chunkname) {
  return load(L, reader, data, chunkname, 0);
}

int lua_wload(lua_State* L, lua_Chunkreader reader, void* data, const char* chunkname) {
  return load(L, reader, data, chunkname, 1);
}

int lua_dump(lua_State* L, lua_Chunkwriter writer, void* data) {
  TObject* o = L->top - 1;
  // A function with upvalues is refused, as their values belong to the closure and not to the
  // prototype that is written. The function stays on the stack in either case.
  if (!isLfunction(o) || clvalue(o)->l.nupvalues != 0) return 0;
  return luaD_dumpfunction(L, clvalue(o)->l.p, writer, data);
}

static void markhost(Proto* p) {
  // The mark sits on the prototype, so closures made from it share the mark, and the recursion
  // carries it to the functions nested inside.
  p->host = 1;
  for (int i = 0; i < p->sizep; i++) markhost(p->p[i]);
}

void lua_markhost(lua_State* L) {
  TObject* o = L->top - 1;
  if (isLfunction(o)) markhost(clvalue(o)->l.p);
}

// ======================================================================
// Garbage-collection functions
// ======================================================================

// GC values are expressed in Kbytes: #bytes/2^10
#define GCscalel(x) ((x) >> 10)
#define GCscale(x) (static_cast<int>(GCscalel(x)))

int lua_getgcthreshold(lua_State* L) {
  // Clamped because the "no limit" value does not fit in an int.
  lu_mem t = GCscalel(G(L)->GCthreshold);
  return (t > 0x7FFFFFFF) ? 0x7FFFFFFF : static_cast<int>(t);
}

int lua_getgccount(lua_State* L) { return GCscale(G(L)->nblocks); }

void lua_setgcthreshold(lua_State* L, int newthreshold) {
  // The cast makes a negative argument huge, so it means no limit, as does 0x400000 Kbytes (4 GB)
  // or more. An argument of 1024 sets one megabyte.
  if (static_cast<unsigned int>(newthreshold) >= 0x400000u)
    G(L)->GCthreshold = ~static_cast<lu_mem>(0) >> 1;  // no limit
  else
    G(L)->GCthreshold = static_cast<lu_mem>(newthreshold) << 10;
  // A threshold at or below the current use collects at once, so 0 forces a full collection.
  luaC_checkGC(L);
}

void lua_setmemlimit(lua_State* L, size_t bytes) {
  global_State* g = G(L);
  // Stored first, so that the threshold fitted at the end follows the new ceiling. Zero removes
  // the ceiling and leaves the shared account.
  g->memLimit = bytes;
  if (bytes != 0)
    luaM_joinshared(g);
  else
    luaM_leaveshared(g);
  luaC_fitthreshold(g);
}

size_t lua_getmemlimit(lua_State* L) { return G(L)->memLimit; }

void lua_accountexternal(lua_State* L, ptrdiff_t delta) {
  global_State* g = G(L);
  if (delta < 0) {
    const lu_mem back = static_cast<lu_mem>(-delta);
    // Giving back more than is counted stops at zero: with 100 bytes counted, a delta of -150
    // takes off 100 rather than wrapping round.
    luaM_subcount(g, back < g->nblocks ? back : g->nblocks);
    return;
  }
  const lu_mem more = static_cast<lu_mem>(delta);
  if (g->memLimit != 0 && !luaM_fits(L, more)) {
    // the host counts at a call of its own, where every live value is anchored
    const luaM_CollectableAlloc collectable(g);
    // Fails before the count is raised, so memory that was refused is not charged.
    if (!luaM_makeroom(L, more)) luaG_memlimiterror(L);
  }
  luaM_addcount(g, more);
  luaC_fitthreshold(g);
}

// ======================================================================
// miscellaneous functions
// ======================================================================

const char* lua_version(void) { return LUA_VERSION; }

int lua_error(lua_State* L) {
  // Takes the error value from the top of the stack, runs the error handler if one is set, and
  // does not return.
  luaG_errormsg(L);
  return 0;  // to avoid warnings
}

int lua_errorunhandled(lua_State* L) {
  // Goes straight to the throw, so no error handler sees the value.
  luaD_throw(L, LUA_ERRRUN);
  return 0;
}

int lua_next(lua_State* L, int idx) {
  api_reserve(L);
  const TObject* t = indexro(L, idx);
  if (!ttistable(t)) luaG_typeerror(L, t, "index");
  // The key on top is overwritten by the next key and the value goes into the slot above, which is
  // why room was reserved. A walk starts with a nil key.
  int more = luaH_next(L, hvalue(t), L->top - 1);
  if (more)
    api_incr_top(L);
  else  // no more elements
    L->top -= 1;  // remove key
  return more;
}

void lua_concat(lua_State* L, int n) {
  if (n >= 2) {
    luaC_checkGC(L);
    // The last argument is the top value's offset from base: 4 for a frame of five values. The
    // result ends up in the lowest of the n slots, so dropping n - 1 values leaves it on top.
    luaV_concat(L, n, static_cast<int>(L->top - L->base) - 1);
    L->top -= (n - 1);
  } else if (n == 0) {  // push empty string
    api_reserve(L);
    setsvalue2s(L->top, luaS_newlstr(L, "", 0));
    api_incr_top(L);
  }
  // else n == 1; nothing to do
}

void* lua_newuserdata(lua_State* L, size_t size) {
  luaC_checkGC(L);
  api_reserve(L);
  Udata* u;
  {
    const luaM_CollectableAlloc collectable(G(L));
    u = luaS_newudata(L, size);
  }
  setuvalue(L->top, u);
  api_incr_top(L);
  // The caller's bytes start right after the header and last as long as the userdata stays
  // reachable.
  return u + 1;
}

void lua_boxpointer(lua_State* L, void* p) {
  luaC_checkGC(L);
  api_reserve(L);
  Udata* u = luaS_newudata(L, sizeof(void*));
  u->uv.len = 1;  // the boxed mark; the block keeps a whole pointer
  memcpy(u + 1, &p, sizeof(p));
  setuvalue(L->top, u);
  api_incr_top(L);
}

lua_Alloc lua_getallocator(lua_State* L, void** userData) {
  if (userData) *userData = G(L)->allocData;
  return G(L)->allocFn;
}

int lua_pushupvalues(lua_State* L) {
  TObject* func = L->base - 1;
  // No type check is made: this may be called only from inside a running C function.
  Closure* cl = clvalue(func);
  int n = cl->c.nupvalues;
  // The extra LUA_MINSTACK leaves the function its usual free slots above the pushed upvalues.
  luaD_checkstack(L, n + LUA_MINSTACK);
  for (int i = 0; i < n; i++) {
    setobj2s(L->top, &cl->c.upvalue[i]);
    L->top++;
  }
  return n;
}

static const char* aux_upvalue(lua_State* L, int funcindex, int n, TObject** val) {
  const TObject* fi = indexro(L, funcindex);
  if (!ttisfunction(fi)) return NULL;
  Closure* f = clvalue(fi);
  if (f->c.isC) {
    if (n < 1 || n > f->c.nupvalues) return NULL;
    *val = &f->c.upvalue[n - 1];
    // Upvalues of C functions have no names; the empty string still tells the caller that one was
    // found.
    return "";
  } else {
    Proto* p = f->l.p;
    // The name list has to cover n as well, because the name is read from it below.
    if (n < 1 || n > f->l.nupvalues || n > p->sizeupvalues) return NULL;
    *val = f->l.upvals[n - 1]->v;
    return p->upvalues[n - 1] ? getstr(p->upvalues[n - 1]) : "";
  }
}

const char* lua_getupvalue(lua_State* L, int funcindex, int n) {
  // Reserved before the lookup: an open upvalue's value lies on a stack, and growing it afterwards
  // would leave val dangling.
  api_reserve(L);
  TObject* val;
  const char* name = aux_upvalue(L, funcindex, n, &val);
  if (name) {
    setobj2s(L->top, val);
    api_incr_top(L);
  }
  return name;
}

const char* lua_setupvalue(lua_State* L, int funcindex, int n) {
  TObject* val;
  const char* name = aux_upvalue(L, funcindex, n, &val);
  if (name) {
    // The value is popped only when the upvalue exists; after a NULL result it is still on the
    // stack.
    L->top--;
    setobj(val, L->top);
  }
  return name;
}

// ======================================================================
// per-state slots
// ======================================================================

void lua_setpanicexit(lua_State* L, lua_ExitFunction f) { G(L)->panicExit = f; }
lua_ExitFunction lua_getpanicexit(lua_State* L) { return G(L)->panicExit; }
int lua_gettuning(lua_State* L) { return G(L)->tuning; }
// Kept in the global state, so threads of one state see the same pointer.
void lua_setuserslot(lua_State* L, void* p) { G(L)->userSlot = p; }
void* lua_getuserslot(lua_State* L) { return G(L)->userSlot; }
// Kept in the lua_State itself, so a coroutine's number is separate from that of its creator.
void lua_setthreadslot(lua_State* L, int v) { L->userData = v; }
int lua_getthreadslot(lua_State* L) { return L->userData; }
