// The register-based interpreter.
#include "lua/core/lvm.h"

#include <cstring>

#include "lua/core/ldebug.h"
#include "lua/core/ldo.h"
#include "lua/core/lfunc.h"
#include "lua/core/lgc.h"
#include "lua/core/lmem.h"
#include "lua/core/lopcodes.h"
#include "lua/core/lstate.h"
#include "lua/core/lstring.h"
#include "lua/core/ltable.h"
#include "lua/core/ltm.h"

// limit for table tag-method chains (to avoid loops)
#define MAXTAGLOOP 100

const TObject* luaV_tonumber(lua_State* L, const TObject* obj, TObject* n) {
  lua_Number num;
  if (ttisnumber(obj)) return obj;
  if (ttisstring(obj)) {
    if (L->hookmask & LUA_MASKCOUNT) luaG_chargelater(L, luaO_str2dreach(svalue(obj)) / kCopiedBytesPerInstruction);
    if (luaO_str2d(svalue(obj), &num)) {
      setnvalue(n, num);
      return n;
    }
  }
  if (ttiswstring(obj)) {
    if (L->hookmask & LUA_MASKCOUNT) luaG_chargelater(L, luaO_wstr2dreach(wsvalue(obj)) / kCopiedBytesPerInstruction);
    if (luaO_wstr2d(wsvalue(obj), &num)) {
      setnvalue(n, num);
      return n;
    }
  }
  return NULL;
}

int luaV_tostring(lua_State* L, StkId obj) {
  if (!ttisnumber(obj)) return 0;
  char s[32];
  int l = luaO_num2str(nvalue(obj), s);
  setsvalue2s(obj, luaS_newlstr(L, s, static_cast<size_t>(l)));
  return 1;
}

int luaV_towstring(lua_State* L, StkId obj) {
  if (ttiswstring(obj)) return 1;
  if (!ttisnumber(obj)) return 0;
  char s[32];
  lua_WChar w[32];
  int l = luaO_num2str(nvalue(obj), s);
  for (int i = 0; i < l; i++) w[i] = static_cast<unsigned char>(s[i]);
  setwsvalue(obj, luaS_newlwstr(L, w, static_cast<size_t>(l)));
  return 1;
}

static void traceexec(lua_State* L) {
  lu_byte mask = L->hookmask;
  if (mask & LUA_MASKCOUNT) {  // instruction-hook set?
    if (L->hookcount == 0) {
      resethookcount(L);
      luaD_callhook(L, LUA_HOOKCOUNT, -1);
      return;
    }
  }
  if (mask & LUA_MASKLINE) {
    CallInfo* ci = L->ci;
    Proto* p = ci_func(ci)->l.p;
    int newline = getline_(p, pcRel(*ci->u.l.pc, p));
    if (!L->hookinit) luaG_inithooks(L);
    if (pcRel(*ci->u.l.pc, p) == 0)  // tracing may be starting now?
      ci->u.l.savedpc = *ci->u.l.pc;  // initialize `savedpc'
    // calls the line hook when entering a new line or jumping back (loop)
    if (*ci->u.l.pc <= ci->u.l.savedpc || newline != getline_(p, pcRel(ci->u.l.savedpc, p))) {
      luaD_callhook(L, LUA_HOOKLINE, newline);
      ci = L->ci;  // previous call may reallocate `ci'
    }
    ci->u.l.savedpc = *ci->u.l.pc;
  }
}

// runs the line and count hooks for the instruction just fetched (at pc - 1);
// true when a hook yielded (the frame is left to resume at that instruction)
static int hookyielded(lua_State* L, const Instruction* pc) {
  if (--L->hookcount == 0 || (L->hookmask & LUA_MASKLINE)) {
    traceexec(L);
    if (L->ci->state & CI_YIELD) {  // did hook yield?
      L->ci->u.l.savedpc = pc - 1;
      L->ci->state = CI_YIELD | CI_SAVEDPC;
      return 1;
    }
  }
  return 0;
}

static void callTMres(lua_State* L, const TObject* f, const TObject* p1, const TObject* p2) {
  setobj2s(L->top, f);  // push function
  setobj2s(L->top + 1, p1);  // 1st argument
  setobj2s(L->top + 2, p2);  // 2nd argument
  luaD_checkstack(L, 3);  // cannot check before (could invalidate p1, p2)
  L->top += 3;
  luaD_call(L, L->top - 3, 1);
  L->top--;  // result will be in L->top
}

static void callTM(lua_State* L, const TObject* f, const TObject* p1, const TObject* p2,
                   const TObject* p3) {
  setobj2s(L->top, f);  // push function
  setobj2s(L->top + 1, p1);  // 1st argument
  setobj2s(L->top + 2, p2);  // 2nd argument
  setobj2s(L->top + 3, p3);  // 3th argument
  luaD_checkstack(L, 4);  // cannot check before (could invalidate p1...p3)
  L->top += 4;
  luaD_call(L, L->top - 4, 0);
}

// The array slot of t[key] when key is an integral number within the array
// part (the common t[i]), else NULL: indexing it needs no call.
static inline TObject* arrayslot(Table* t, const TObject* key) {
  if (!ttisnumber(key)) return NULL;
  lua_Number n = nvalue(key);
  if (!(n >= 1 && n <= static_cast<lua_Number>(t->sizearray))) return NULL;
  int k = static_cast<int>(n);
  return (static_cast<lua_Number>(k) == n) ? &t->array[k - 1] : NULL;
}

// A raw read with the two common keys (t[i] in the array part, a string)
// taken without the general lookup's dispatch.
static inline const TObject* rawget(Table* t, const TObject* key) {
  if (ttisstring(key)) return luaH_getstr(t, tsvalue(key));
  if (const TObject* slot = arrayslot(t, key)) return slot;
  return luaH_get(t, key);
}

const TObject* luaV_gettable(lua_State* L, const TObject* t, TObject* key, int loop) {
  TObject mtv;
  for (;; loop++) {
    if (loop > MAXTAGLOOP) luaG_runerror(L, "loop in gettable");
    const TObject* tm;
    if (ttistable(t)) {  // `t' is a table?
      Table* h = hvalue(t);
      const TObject* v = luaH_get(h, key);  // do a primitive get
      if (!ttisnil(v)) return v;
      if (h->metatable == NULL || (tm = fasttm(L, h->metatable, TM_INDEX)) == NULL)
        return &luaO_nilobject;
    } else {
      tm = luaT_gettmbyobj(L, t, TM_INDEX);
      if (ttisnil(tm)) {
        // no "__index": the value's own metatable is indexed instead
        Table* mt = luaT_getmetatable(L, t);
        if (mt == NULL) luaG_typeerror(L, t, "index");
        sethvalue(&mtv, mt);
        t = &mtv;
        continue;
      }
    }
    if (ttisfunction(tm)) {
      callTMres(L, tm, t, key);
      return L->top;
    }
    t = tm;  // else repeat with `tm'
  }
}

void luaV_settable(lua_State* L, const TObject* t, TObject* key, StkId val) {
  const TObject* tm;
  int loop = 0;
  do {
    if (ttistable(t)) {  // `t' is a table?
      Table* h = hvalue(t);
      TObject* oldval = luaH_set(L, h, key);  // do a primitive set
      if (!ttisnil(oldval) || h->metatable == NULL ||
          (tm = fasttm(L, h->metatable, TM_NEWINDEX)) == NULL) {
        setobj2t(oldval, val);
        return;
      }
      // else will try the tag method
    } else if (ttisnil(tm = luaT_gettmbyobj(L, t, TM_NEWINDEX))) {
      luaG_typeerror(L, t, "index");
    }
    if (ttisfunction(tm)) {
      callTM(L, tm, t, key, val);
      return;
    }
    t = tm;  // else repeat with `tm'
  } while (++loop <= MAXTAGLOOP);
  luaG_runerror(L, "loop in settable");
}

// binary metamethod: the first operand's when it is a function there,
// else the second operand's
static int call_binTM(lua_State* L, const TObject* p1, const TObject* p2, StkId res, TMS event) {
  ptrdiff_t result = savestack(L, res);
  const TObject* tm = luaT_gettmbyobj(L, p1, event);  // try first operand
  if (!ttisfunction(tm)) tm = luaT_gettmbyobj(L, p2, event);  // try second operand
  if (!ttisfunction(tm)) return 0;
  callTMres(L, tm, p1, p2);
  res = restorestack(L, result);  // previous call may change stack
  setobjs2s(res, L->top);
  return 1;
}

static const TObject* get_compTM(lua_State* L, Table* mt1, Table* mt2, TMS event) {
  if (mt1 == NULL) return NULL;
  const TObject* tm1 = fasttm(L, mt1, event);
  if (tm1 == NULL) return NULL;  // no metamethod
  if (mt1 == mt2) return tm1;  // same metatables => same metamethods
  if (mt2 == NULL) return NULL;
  const TObject* tm2 = fasttm(L, mt2, event);
  if (tm2 == NULL) return NULL;  // no metamethod
  if (luaO_rawequalObj(tm1, tm2)) return tm1;  // same metamethods?
  return NULL;
}

static int call_orderTM(lua_State* L, const TObject* p1, const TObject* p2, TMS event) {
  const TObject* tm1 = luaT_gettmbyobj(L, p1, event);
  if (!ttisfunction(tm1)) return -1;  // no metamethod (a table is none)
  const TObject* tm2 = luaT_gettmbyobj(L, p2, event);
  if (!luaO_rawequalObj(tm1, tm2)) return -1;  // different metamethods
  callTMres(L, tm1, p1, p2);
  return !l_isfalse(L->top);
}

// The bytes two texts share from their start, found in growing pieces: about the length
// an ordering of them reads.
static size_t commonprefix(const char* a, const char* b, size_t n) {
  size_t same = 0;
  for (size_t piece = kCopiedBytesPerInstruction; same < n; piece *= 2) {
    const size_t k = piece < n - same ? piece : n - same;
    if (memcmp(a + same, b + same, k) != 0) break;
    same += k;
  }
  return same;
}

// Ordering two long strings reads them up to their first difference, which a count hook
// is charged for. A string is interned: it equals only itself.
static int luaV_strcmp(lua_State* L, const TString* ls, const TString* rs) {
  if (ls == rs) return 0;
  const char* l = getstr(ls);
  size_t ll = ls->tsv.len;
  const char* r = getstr(rs);
  size_t lr = rs->tsv.len;
  if (L->hookmask & LUA_MASKCOUNT)
    luaG_chargelater(L, commonprefix(l, r, ll < lr ? ll : lr) / kCopiedBytesPerInstruction);
  for (;;) {
    int temp = strcoll(l, r);
    if (temp != 0) return temp;
    // strings are equal up to a `\0'
    size_t len = strlen(l);  // index of first `\0' in both strings
    if (len == lr)  // r is finished?
      return (len == ll) ? 0 : 1;
    else if (len == ll)  // l is finished?
      return -1;  // l is smaller than r (because r is not finished)
    // both strings longer than `len'; go on comparing (after the `\0')
    len++;
    l += len;
    ll -= len;
    r += len;
    lr -= len;
  }
}

int luaV_lessthan(lua_State* L, const TObject* l, const TObject* r) {
  int res;
  if (ttype(l) != ttype(r)) luaG_ordererror(L, l, r);
  if (ttisnumber(l)) return nvalue(l) < nvalue(r);
  if (ttisstring(l)) return luaV_strcmp(L, tsvalue(l), tsvalue(r)) < 0;
  if ((res = call_orderTM(L, l, r, TM_LT)) != -1) return res;
  luaG_ordererror(L, l, r);
}

static int luaV_lessequal(lua_State* L, const TObject* l, const TObject* r) {
  int res;
  if (ttype(l) != ttype(r)) luaG_ordererror(L, l, r);
  if (ttisnumber(l)) return nvalue(l) <= nvalue(r);
  if (ttisstring(l)) return luaV_strcmp(L, tsvalue(l), tsvalue(r)) <= 0;
  if ((res = call_orderTM(L, l, r, TM_LE)) != -1) return res;  // first try `le'
  if ((res = call_orderTM(L, r, l, TM_LT)) != -1) return !res;  // else try `lt'
  luaG_ordererror(L, l, r);
}

int luaV_equalval(lua_State* L, const TObject* t1, const TObject* t2) {
  const TObject* tm;
  switch (ttype(t1)) {
    case LUA_TNIL:
      return 1;
    case LUA_TNUMBER:
      return nvalue(t1) == nvalue(t2);
    case LUA_TBOOLEAN:
      return bvalue(t1) == bvalue(t2);  // true must be 1 !!
    case LUA_TLIGHTUSERDATA:
      return pvalue(t1) == pvalue(t2);
    case LUA_TUSERDATA:
      if (uvalue(t1) == uvalue(t2)) return 1;
      tm = get_compTM(L, uvalue(t1)->uv.metatable, uvalue(t2)->uv.metatable, TM_EQ);
      break;  // will try TM
    case LUA_TTABLE:
      if (hvalue(t1) == hvalue(t2)) return 1;
      tm = get_compTM(L, hvalue(t1)->metatable, hvalue(t2)->metatable, TM_EQ);
      break;  // will try TM
    default:
      return gcvalue(t1) == gcvalue(t2);
  }
  if (tm == NULL || !ttisfunction(tm)) return 0;  // no TM?
  callTMres(L, tm, t1, t2);  // call TM
  return !l_isfalse(L->top);
}

[[noreturn]] static void wideconcaterror(lua_State* L, StkId p1, StkId p2) {
  if (ttiswstring(p1) || ttisnumber(p1)) p1 = p2;
  luaG_typeerror(L, p1, "concatenate");
}

// Copies the n strings or wide strings from stack slot `first` on, `total` bytes in
// all, into dst. A long copy charges the count hook a piece at a time, so a time limit
// stops it part way; the hook may move the stack, so the slots are found again after
// each charge. A short one, the common case, goes uncharged.
static void concatcopy(lua_State* L, ptrdiff_t first, int n, char* dst, size_t total) {
  for (int i = 0; i < n; i++) {
    const TString* ts = tsvalue(restorestack(L, first) + i);
    const bool wide = ts->tsv.tt == LUA_TWSTRING;
    const char* src = wide ? reinterpret_cast<const char*>(ts + 1) : getstr(ts);
    size_t bytes = ts->tsv.len * (wide ? sizeof(lua_WChar) : 1);
    if (total < LUA_CHARGEPIECE) {
      memcpy(dst, src, bytes);
      dst += bytes;
      continue;
    }
    while (bytes > 0) {
      size_t piece = bytes < LUA_CHARGEPIECE ? bytes : LUA_CHARGEPIECE;
      lua_chargebytes(L, piece);
      memcpy(dst, src, piece);
      dst += piece;
      src += piece;
      bytes -= piece;
    }
  }
}

// concatenation of wide strings and numbers, the whole run in wide mode
static void wideconcat(lua_State* L, int total, int last) {
  do {
    StkId top = L->base + last + 1;
    int n = 2;  // number of elements handled in this pass (at least 2)
    if (!(ttiswstring(top - 2) || ttisnumber(top - 2)) || !(ttiswstring(top - 1) || ttisnumber(top - 1))) {
      if (!call_binTM(L, top - 2, top - 1, top - 2, TM_CONCAT)) wideconcaterror(L, top - 2, top - 1);
    } else {
      luaV_towstring(L, top - 2);
      luaV_towstring(L, top - 1);
      if (tsvalue(top - 1)->tsv.len == 0) {
        // result is the first operand, already converted
      } else {
        lu_mem tl = static_cast<lu_mem>(tsvalue(top - 1)->tsv.len) + tsvalue(top - 2)->tsv.len;
        while (n < total && (ttiswstring(top - n - 1) || ttisnumber(top - n - 1))) {
          luaV_towstring(L, top - n - 1);
          tl += tsvalue(top - n - 1)->tsv.len;
          n++;
        }
        if (tl > 0xFFFFFFFDu) luaG_runerror(L, "string size overflow");
        lua_WChar* buffer = reinterpret_cast<lua_WChar*>(luaZ_openspace(L, &G(L)->buff, tl * sizeof(lua_WChar)));
        concatcopy(L, savestack(L, top - n), n, reinterpret_cast<char*>(buffer), tl * sizeof(lua_WChar));
        top = L->base + last + 1;
        setwsvalue(top - n, luaS_newlwstr(L, buffer, tl));
      }
    }
    total -= n - 1;  // got `n' strings to create 1 new
    last -= n - 1;
  } while (total > 1);  // repeat until only 1 result left
}

// concatenations longer than this (bytes) are built in place
constexpr lu_mem kConcatDirect = 64;

void luaV_concat(lua_State* L, int total, int last) {
  // the first string from the top decides between narrow and wide mode
  StkId top = L->base + last + 1;
  for (int i = 1; i <= total; i++) {
    const TObject* o = top - i;
    if (ttisstring(o)) break;
    if (ttiswstring(o)) {
      wideconcat(L, total, last);
      return;
    }
  }
  do {
    top = L->base + last + 1;
    int n = 2;  // number of elements handled in this pass (at least 2)
    if (!tostring(L, top - 2) || !tostring(L, top - 1)) {
      if (!call_binTM(L, top - 2, top - 1, top - 2, TM_CONCAT)) luaG_concaterror(L, top - 2, top - 1);
    } else if (tsvalue(top - 1)->tsv.len == 0) {  // second op is empty?
      tostring(L, top - 2);  // result is first op (as string)
    } else {
      // at least two string values; get as many as possible
      lu_mem tl = static_cast<lu_mem>(tsvalue(top - 1)->tsv.len) + tsvalue(top - 2)->tsv.len;
      while (n < total && tostring(L, top - n - 1)) {  // collect total length
        tl += tsvalue(top - n - 1)->tsv.len;
        n++;
      }
      if (tl > 0xFFFFFFFDu) luaG_runerror(L, "string size overflow");
      // a long result is rarely in the string table already: its pieces
      // go straight into the new string instead of through the scratch buffer
      TString* blank = NULL;
      if (tl > kConcatDirect) {
        const luaM_CollectableAlloc collectable(G(L));
        blank = luaS_newblank(L, tl);
      }
      char* buffer = blank ? luaS_blankbytes(blank) : luaZ_openspace(L, &G(L)->buff, tl);
      try {
        concatcopy(L, savestack(L, top - n), n, buffer, tl);
      } catch (...) {  // stopped part way: the new string was never linked
        if (blank) luaS_freeblank(L, blank);
        throw;
      }
      top = L->base + last + 1;
      setsvalue2s(top - n, blank ? luaS_intern(L, blank) : luaS_newlstr(L, buffer, tl));
    }
    total -= n - 1;  // got `n' strings to create 1 new
    last -= n - 1;
  } while (total > 1);  // repeat until only 1 result left
}

static void Arith(lua_State* L, StkId ra, const TObject* rb, const TObject* rc, TMS op) {
  TObject tempb, tempc;
  const TObject *b, *c;
  if ((b = luaV_tonumber(L, rb, &tempb)) != NULL && (c = luaV_tonumber(L, rc, &tempc)) != NULL) {
    switch (op) {
      case TM_ADD:
        setnvalue(ra, nvalue(b) + nvalue(c));
        break;
      case TM_SUB:
        setnvalue(ra, nvalue(b) - nvalue(c));
        break;
      case TM_MUL:
        setnvalue(ra, nvalue(b) * nvalue(c));
        break;
      case TM_DIV:
        setnvalue(ra, nvalue(b) / nvalue(c));
        break;
      case TM_POW: {
        // not both numbers: the global "__pow" computes it
        const TObject* f = luaH_getstr(hvalue(gt(L)), G(L)->tmname[TM_POW]);
        ptrdiff_t res = savestack(L, ra);
        if (!ttisfunction(f)) luaG_runerror(L, "`__pow' (`^' operator) is not a function");
        TObject nb = *b, nc = *c;
        callTMres(L, f, &nb, &nc);
        ra = restorestack(L, res);  // previous call may change stack
        setobjs2s(ra, L->top);
        break;
      }
      default:
        break;
    }
  } else if (!call_binTM(L, rb, rc, ra, op)) {
    luaG_aritherror(L, rb, rc);
  }
}

static inline uint32_t bitop(OpCode op, uint32_t b, uint32_t c) {
  switch (op) {
    case OP_BAND:
      return b & c;
    case OP_BOR:
      return b | c;
    case OP_SHL:
      return b << (c & 31);
    case OP_SHR:
      return b >> (c & 31);
    default:  // OP_POW on two numbers: exclusive or
      return b ^ c;
  }
}

// luaD_poscall, inline for the calls and returns of the interpreter: without a
// return hook the results only move to where the function was
static inline void poscall(lua_State* L, int wanted, StkId firstResult) {
  if (L->hookmask & LUA_MASKRET) {
    luaD_poscall(L, wanted, firstResult);
    return;
  }
  StkId res = L->base - 1;
  L->ci--;
  L->base = L->ci->base;
  if (wanted == 1) {  // the common single result
    if (firstResult < L->top) {
      setobjs2s(res, firstResult);
    } else {
      setnilvalue(res);
    }
    L->top = res + 1;
    return;
  }
  for (; wanted != 0 && firstResult < L->top; wanted--) setobjs2s(res++, firstResult++);
  for (; wanted > 0; wanted--) setnilvalue(res++);
  L->top = res;
}

// some macros for common tasks in `luaV_execute'
#define runtime_check(L, c) \
  {                         \
    if (!(c)) luaG_runerror(L, "invalid instruction operands"); \
  }

// Operand fields read straight as byte offsets of 16-byte cells: one shift
// and one mask each, no scaling
static_assert(sizeof(TObject) == 16, "a value cell is 16 bytes");
#define CELLOFF(i, pos, size) (static_cast<size_t>((i) >> ((pos) - 4)) & (static_cast<size_t>(MASK1(size, 0)) << 4))
#define CELLAT(p, off) (reinterpret_cast<TObject*>(reinterpret_cast<char*>(p) + (off)))
#define RKAT(off) ((off) < MAXSTACK * sizeof(TObject) ? CELLAT(base, off) : CELLAT(k, (off) - MAXSTACK * sizeof(TObject)))
#define RA(i) CELLAT(base, CELLOFF(i, POS_A, SIZE_A))
// to be used after possible stack reallocation
#define XRA(i) (L->base + GETARG_A(i))
#define RB(i) CELLAT(base, CELLOFF(i, POS_B, SIZE_B))
#define RKB(i) RKAT(CELLOFF(i, POS_B, SIZE_B))
#define RC(i) CELLAT(base, CELLOFF(i, POS_C, SIZE_C))
#define RKC(i) RKAT(CELLOFF(i, POS_C, SIZE_C))
#define KBx(i) (k + GETARG_Bx(i))

#define dojump(pc, i) ((pc) += (i))

// the jump after a test: taken when the test gives A, else skipped
#define condjump(res)                                   \
  {                                                     \
    if ((res) != GETARG_A(i))                           \
      pc++;                                             \
    else                                                \
      dojump(pc, GETARG_sBx(*pc) + 1);                  \
  }

// the inline path of arithmetic and comparisons; its code stays in line
#define bothnumbers(b, c) (__builtin_expect(ttisnumber(b) && ttisnumber(c), 1))

// register A := t[key] for the reading opcodes, then the next instruction: a
// present raw value goes straight into A; anything else (a missing key, a
// non-table) takes the metamethod path, which may move the stack
#define gettableinto(t, key)                                  \
  {                                                           \
    const TObject* i_t = (t);                                 \
    TObject* i_k = (key);                                     \
    if (ttistable(i_t)) {                                     \
      const TObject* i_v = rawget(hvalue(i_t), i_k);          \
      if (!ttisnil(i_v)) {                                    \
        setobj2s(ra, i_v);                                    \
        vmfetch;                                              \
      }                                                       \
    }                                                         \
    const TObject* i_v = luaV_gettable(L, i_t, i_k, 0);       \
    setobj2s(XRA(i), i_v);                                    \
    vmnext;                                                   \
  }

// fetches the next instruction (running the line and count hooks first when
// they are set), decodes register A and jumps to the instruction's code.
// `vmfetch' ends the instructions that cannot move the stack; every other one
// ends in `vmnext', which first takes `base' again from the state (a call, a
// metamethod or a collection may have reallocated the stack)
#define vmfetch                                                        \
  {                                                                    \
    i = *pc++;                                                         \
    if (__builtin_expect(L->hookmask & (LUA_MASKLINE | LUA_MASKCOUNT), 0)) { \
      savepc();                                                        \
      if (hookyielded(L, pc)) return NULL;                             \
      base = L->base;                                                  \
    }                                                                  \
    ra = RA(i);                                                        \
    goto* disptab[GET_OPCODE(i)];                                      \
  }
// The debug functions see the running instruction through `shownpc', the
// frame's copy of pc: an instruction stores it before anything that can
// raise an error, call out, collect or run a hook (all of which may ask for
// the current line), so that the plain instructions need not
#define savepc() (shownpc = pc)

#define vmnext         \
  {                    \
    base = L->base;    \
    vmfetch;           \
  }

StkId luaV_execute(lua_State* L) {
  // every instruction jumps straight to the next one's code (threaded
  // dispatch); the six-bit opcode field indexes all 64 entries
  static const void* const disptab[64] = {
      &&L_OP_MOVE, &&L_OP_LOADK, &&L_OP_LOADBOOL, &&L_OP_LOADNIL, &&L_OP_GETUPVAL,
      &&L_SHOW_GETGLOBAL, &&L_SHOW_GETTABLE, &&L_SHOW_SETGLOBAL, &&L_OP_SETUPVAL, &&L_SHOW_SETTABLE,
      &&L_SHOW_NEWTABLE, &&L_SHOW_SELF, &&L_OP_ADD, &&L_OP_SUB, &&L_OP_MUL,
      &&L_OP_DIV, &&L_OP_BAND, &&L_OP_BOR, &&L_OP_SHL, &&L_OP_SHR,
      &&L_OP_POW, &&L_OP_UNM, &&L_OP_NOT, &&L_OP_CONCAT, &&L_OP_JMP,
      &&L_OP_EQ, &&L_OP_LT, &&L_OP_LE, &&L_OP_TEST, &&L_OP_CALL,
      &&L_OP_TAILCALL, &&L_OP_RETURN, &&L_OP_FORLOOP, &&L_OP_TFORLOOP, &&L_OP_TFORPREP,
      &&L_SHOW_SETLIST, &&L_SHOW_SETLISTO, &&L_OP_CLOSE, &&L_OP_CLOSURE, &&L_INVALID,
      &&L_INVALID, &&L_INVALID, &&L_INVALID, &&L_INVALID, &&L_INVALID,
      &&L_INVALID, &&L_INVALID, &&L_INVALID, &&L_INVALID, &&L_INVALID,
      &&L_INVALID, &&L_INVALID, &&L_INVALID, &&L_INVALID, &&L_INVALID,
      &&L_INVALID, &&L_INVALID, &&L_INVALID, &&L_INVALID, &&L_INVALID,
      &&L_INVALID, &&L_INVALID, &&L_INVALID, &&L_INVALID};
  static_assert(NUM_OPCODES == 39, "the dispatch table lists every opcode in order");
  LClosure* cl;
  TObject* k;
  // pc stays in a register; the frame's `pc' field points to `shownpc', a copy
  // written only here (see savepc), so no instruction reloads pc from memory
  const Instruction* pc;
  const Instruction* shownpc;
  Instruction i;
  StkId base, ra;
callentry:  // entry point when calling new functions
  L->ci->u.l.pc = &shownpc;
  if (L->hookmask & LUA_MASKCALL) luaD_callhook(L, LUA_HOOKCALL, -1);
retentry:  // entry point when returning to old functions
  L->ci->u.l.pc = &shownpc;
  L->ci->state = CI_HASFRAME;  // activate frame
  pc = L->ci->u.l.savedpc;
  base = L->base;
  cl = &clvalue(base - 1)->l;
  k = cl->p->k;
framestart:  // a frame starts or resumes running: cl, k, base and pc are set
  shownpc = pc;
  vmfetch;
  {
    L_OP_MOVE: {
      setobjs2s(ra, RB(i));
      vmfetch;
    }
    L_OP_LOADK: {
      setobj2s(ra, KBx(i));
      vmfetch;
    }
    L_OP_LOADBOOL: {
      setbvalue(ra, GETARG_B(i));
      if (GETARG_C(i)) pc++;  // skip next instruction (if C)
      vmfetch;
    }
    L_OP_LOADNIL: {
      TObject* rb = RB(i);
      do {
        setnilvalue(rb--);
      } while (rb >= ra);
      vmfetch;
    }
    L_OP_GETUPVAL: {
      int b = GETARG_B(i);
      setobj2s(ra, cl->upvals[b]->v);
      vmfetch;
    }
    L_OP_GETGLOBAL: {
      gettableinto(&cl->g, KBx(i));
    }
    L_OP_GETTABLE: {
      gettableinto(RB(i), RKC(i));
    }
    L_OP_SETGLOBAL: {
      luaV_settable(L, &cl->g, KBx(i), ra);
      vmnext;
    }
    L_OP_SETUPVAL: {
      UpVal* uv = cl->upvals[GETARG_B(i)];
      setobj(uv->v, ra);
      vmfetch;
    }
    L_OP_SETTABLE: {
      TObject* rb = RKB(i);
      TObject* rc = RKC(i);
      if (ttistable(ra)) {
        // a number key in the array part cannot change the metamethod
        // cache, so only a nil slot with a __newindex needs the long way
        Table* h = hvalue(ra);
        if (ttisstring(rb)) {
          // a field already set is overwritten in place: no metamethod applies.
          // The metamethod cache stays valid: a name it records as absent has
          // no value, so it is never a field that is already set.
          TObject* field = const_cast<TObject*>(luaH_getstr(h, tsvalue(rb)));
          if (!ttisnil(field)) {
            setobj2t(field, rc);
            vmnext;
          }
        } else {
          TObject* slot = arrayslot(h, rb);
          if (slot != NULL &&
              (!ttisnil(slot) || h->metatable == NULL || fasttm(L, h->metatable, TM_NEWINDEX) == NULL)) {
            setobj2t(slot, rc);
            vmnext;
          }
        }
      }
      luaV_settable(L, ra, rb, rc);
      vmnext;
    }
    L_OP_NEWTABLE: {
      int b = GETARG_B(i);
      int narray = ((b >> 3) > 21) ? (1 << 24) : static_cast<int>(fb2int(b));
      // C - 1 is log2 of the hash part's size (0: none)
      int c = GETARG_C(i);
      sethvalue(ra, luaH_new(L, narray, c > 1 ? c - 1 : c));
      luaC_checkGC(L);
      vmnext;
    }
    L_OP_SELF: {
      StkId rb = RB(i);
      TObject* rc = RKC(i);
      setobjs2s(ra + 1, rb);
      gettableinto(rb, rc);
    }
    L_OP_ADD: {
      TObject* rb = RKB(i);
      TObject* rc = RKC(i);
      if (bothnumbers(rb, rc)) {
        setnvalue(ra, nvalue(rb) + nvalue(rc));
        vmfetch;
      }
      savepc();
      Arith(L, ra, rb, rc, TM_ADD);
      vmnext;
    }
    L_OP_SUB: {
      TObject* rb = RKB(i);
      TObject* rc = RKC(i);
      if (bothnumbers(rb, rc)) {
        setnvalue(ra, nvalue(rb) - nvalue(rc));
        vmfetch;
      }
      savepc();
      Arith(L, ra, rb, rc, TM_SUB);
      vmnext;
    }
    L_OP_MUL: {
      TObject* rb = RKB(i);
      TObject* rc = RKC(i);
      if (bothnumbers(rb, rc)) {
        setnvalue(ra, nvalue(rb) * nvalue(rc));
        vmfetch;
      }
      savepc();
      Arith(L, ra, rb, rc, TM_MUL);
      vmnext;
    }
    L_OP_DIV: {
      TObject* rb = RKB(i);
      TObject* rc = RKC(i);
      if (bothnumbers(rb, rc)) {
        setnvalue(ra, nvalue(rb) / nvalue(rc));
        vmfetch;
      }
      savepc();
      Arith(L, ra, rb, rc, TM_DIV);
      vmnext;
    }
    L_OP_BAND:
    L_OP_BOR:
    L_OP_SHL:
    L_OP_SHR: {
      TObject* rb = RKB(i);
      TObject* rc = RKC(i);
      if (!ttisnumber(rb) || !ttisnumber(rc)) {
        savepc();
        luaG_aritherror(L, rb, rc);
      }
      uint32_t r = bitop(GET_OPCODE(i), luaO_num2bits(nvalue(rb)), luaO_num2bits(nvalue(rc)));
      setnvalue(ra, static_cast<lua_Number>(r));
      vmfetch;
    }
    L_OP_POW: {
      TObject* rb = RKB(i);
      TObject* rc = RKC(i);
      if (bothnumbers(rb, rc)) {
        uint32_t r = luaO_num2bits(nvalue(rb)) ^ luaO_num2bits(nvalue(rc));
        setnvalue(ra, static_cast<lua_Number>(r));
        vmfetch;
      }
      savepc();
      Arith(L, ra, rb, rc, TM_POW);
      vmnext;
    }
    L_OP_UNM: {
      const TObject* rb = RB(i);
      TObject temp;
      if (tonumber(L, rb, &temp)) {
        setnvalue(ra, -nvalue(rb));
        vmfetch;
      }
      setnilvalue(&temp);
      savepc();
      if (!call_binTM(L, RB(i), &luaO_nilobject, ra, TM_UNM)) luaG_aritherror(L, RB(i), &luaO_nilobject);
      vmnext;
    }
    L_OP_NOT: {
      int res = l_isfalse(RB(i));  // next assignment may change this value
      setbvalue(ra, res);
      vmfetch;
    }
    L_OP_CONCAT: {
      savepc();
      int b = GETARG_B(i);
      int c = GETARG_C(i);
      luaV_concat(L, c - b + 1, c);  // may change `base' (and `ra')
      base = L->base;
      setobjs2s(RA(i), base + b);
      luaC_checkGC(L);
      vmnext;
    }
    L_OP_JMP: {
      dojump(pc, GETARG_sBx(i));
      vmfetch;
    }
    // comparisons of two numbers are made inline, like the arithmetic
    L_OP_EQ: {  // skip next instruction if test fails
      TObject* rb = RKB(i);
      TObject* rc = RKC(i);
      if (bothnumbers(rb, rc)) {
        condjump(nvalue(rb) == nvalue(rc));
        vmfetch;
      }
      savepc();
      condjump(equalobj(L, rb, rc));
      vmnext;
    }
    L_OP_LT: {
      TObject* rb = RKB(i);
      TObject* rc = RKC(i);
      if (bothnumbers(rb, rc)) {
        condjump(nvalue(rb) < nvalue(rc));
        vmfetch;
      }
      savepc();
      condjump(luaV_lessthan(L, rb, rc));
      vmnext;
    }
    L_OP_LE: {
      TObject* rb = RKB(i);
      TObject* rc = RKC(i);
      if (bothnumbers(rb, rc)) {
        condjump(nvalue(rb) <= nvalue(rc));
        vmfetch;
      }
      savepc();
      condjump(luaV_lessequal(L, rb, rc));
      vmnext;
    }
    L_OP_TEST: {
      TObject* rb = RB(i);
      if (l_isfalse(rb) == GETARG_C(i)) {
        pc++;
      } else {
        setobjs2s(ra, rb);
        dojump(pc, GETARG_sBx(*pc) + 1);
      }
      vmfetch;
    }
    L_OP_CALL:
    L_OP_TAILCALL: {
      savepc();
      int b = GETARG_B(i);
      int nresults = GETARG_C(i) - 1;
      if (b != 0) L->top = ra + b;  // else previous instruction set top
      if (ttisfunction(ra) && clvalue(ra)->c.isC) {
        // a native function without call or return hooks, whose frame fits
        // the stack and the frame list: called here, as luaD_precall and
        // luaD_poscall would, without their checks and calls
        if (!(L->hookmask & (LUA_MASKCALL | LUA_MASKRET)) && L->stack_last - L->top > LUA_MINSTACK &&
            L->ci + 1 != L->end_ci) {
          lua_CFunction f = clvalue(ra)->c.f;
          CallInfo* ci = ++L->ci;
          L->base = ci->base = ra + 1;
          ci->top = L->top + LUA_MINSTACK;
          ci->state = CI_C;
          int n = (*f)(L);
          if (n < 0) {  // yield
            (L->ci - 1)->u.l.savedpc = pc;
            (L->ci - 1)->state = CI_SAVEDPC;
            return NULL;
          }
          poscall(L, nresults, L->top - n);
          if (nresults >= 0) L->top = L->ci->top;
          vmnext;
        }
      } else if (GET_OPCODE(i) == OP_CALL && ttisfunction(ra)) {
        // the common call of a script function without varargs whose frame
        // fits the stack and the frame list as they are: set up here, as
        // luaD_precall would, without its checks and the call
        Proto* p = clvalue(ra)->l.p;
        if (!p->is_vararg && L->stack_last - L->top > p->maxstacksize && L->ci + 1 != L->end_ci) {
          L->ci->u.l.savedpc = pc;  // save `pc' to return later
          L->ci->state = (CI_SAVEDPC | CI_CALLING);
          CallInfo* ci = ++L->ci;
          L->base = ci->base = ra + 1;
          ci->top = L->base + p->maxstacksize;
          ci->u.l.savedpc = p->code;
          ci->u.l.tailcalls = 0;
          ci->state = CI_SAVEDPC;
          for (StkId top = L->top; top < ci->top; top++) setnilvalue(top);
          L->top = ci->top;
          if (L->hookmask & LUA_MASKCALL) goto callentry;
          // no call hook: the new frame starts here, from what is at hand
          ci->u.l.pc = &shownpc;
          ci->state = CI_HASFRAME;
          pc = p->code;
          cl = &clvalue(ra)->l;
          k = p->k;
          base = ra + 1;
          goto framestart;
        }
      }
      StkId firstResult = luaD_precall(L, ra);
      if (firstResult) {
        if (firstResult > L->top) {  // yield?
          (L->ci - 1)->u.l.savedpc = pc;
          (L->ci - 1)->state = CI_SAVEDPC;
          return NULL;
        }
        // it was a C function (`precall' called it); adjust results
        poscall(L, nresults, firstResult);
        if (nresults >= 0) L->top = L->ci->top;
      } else {  // it is a Lua function
        if (GET_OPCODE(i) == OP_CALL) {  // regular call?
          (L->ci - 1)->u.l.savedpc = pc;  // save `pc' to return later
          (L->ci - 1)->state = (CI_SAVEDPC | CI_CALLING);
        } else {  // tail call: put new frame in place of previous one
          CallInfo* ci = L->ci - 1;  // previous frame
          StkId func = ci->base - 1;
          StkId pfunc = (ci + 1)->base - 1;  // previous function index
          if (L->openupval && gcotouv(L->openupval)->v >= ci->base) luaF_close(L, ci->base);
          setobjs2s(func, pfunc);
          int aux;
          for (aux = 1; pfunc + aux < L->top; aux++)  // move frame down
            setobjs2s(func + aux, pfunc + aux);
          ci->top = L->top = func + aux;  // correct top
          ci->u.l.savedpc = L->ci->u.l.savedpc;
          ci->u.l.tailcalls++;  // one more call lost
          ci->state = CI_SAVEDPC;
          L->ci--;  // remove new frame
          L->base = L->ci->base;
        }
        goto callentry;
      }
      vmnext;
    }
    L_OP_RETURN: {
      savepc();
      CallInfo* ci = L->ci - 1;  // previous function frame
      int b = GETARG_B(i);
      if (b != 0) L->top = ra + b - 1;
      if (L->openupval && gcotouv(L->openupval)->v >= base) luaF_close(L, base);
      if (!(ci->state & CI_CALLING)) {  // the caller is not running here
        L->ci->state = CI_SAVEDPC;  // deactivate current function
        L->ci->u.l.savedpc = pc;
        return ra;
      }
      if (!(L->hookmask & LUA_MASKRET)) {
        // back to the calling script function, no return hook: the finished
        // frame is dropped as it is and the caller resumes here (its `pc'
        // pointer is set again: an earlier run of this loop may have entered
        // it, before a yield)
        pc = ci->u.l.savedpc;
        ci->u.l.pc = &shownpc;
        ci->state = CI_HASFRAME;
        int nresults = GETARG_C(*(pc - 1)) - 1;
        poscall(L, nresults, ra);
        if (nresults >= 0) L->top = L->ci->top;
        base = L->base;
        cl = &clvalue(base - 1)->l;
        k = cl->p->k;
        goto framestart;
      }
      L->ci->state = CI_SAVEDPC;  // deactivate current function
      L->ci->u.l.savedpc = pc;
      ci->state = CI_SAVEDPC;
      int nresults = GETARG_C(*(ci->u.l.savedpc - 1)) - 1;
      poscall(L, nresults, ra);
      if (nresults >= 0) L->top = L->ci->top;
      goto retentry;
    }
    L_OP_FORLOOP: {
      const TObject* plimit = ra + 1;
      const TObject* pstep = ra + 2;
      if (!ttisnumber(ra)) {
        savepc();
        luaG_runerror(L, "`for' initial value must be a number");
      }
      if (!tonumber(L, plimit, ra + 1)) {
        savepc();
        luaG_runerror(L, "`for' limit must be a number");
      }
      if (!tonumber(L, pstep, ra + 2)) {
        savepc();
        luaG_runerror(L, "`for' step must be a number");
      }
      lua_Number step = nvalue(pstep);
      lua_Number idx = nvalue(ra) + step;  // increment index
      lua_Number limit = nvalue(plimit);
      if (step > 0 ? idx <= limit : idx >= limit) {
        dojump(pc, GETARG_sBx(i));  // jump back
        setnvalue(ra, idx);  // update index
      }
      vmfetch;
    }
    L_OP_TFORLOOP: {
      savepc();
      int nvar = GETARG_C(i) + 1;
      StkId cb = ra + nvar + 2;  // call base
      setobjs2s(cb, ra);
      setobjs2s(cb + 1, ra + 1);
      setobjs2s(cb + 2, ra + 2);
      L->top = cb + 3;  // func. + 2 args (state and index)
      luaD_call(L, cb, nvar);
      L->top = L->ci->top;
      ra = XRA(i) + 2;  // final position of first result
      cb = ra + nvar;
      do {  // move results to proper positions
        nvar--;
        setobjs2s(ra + nvar, cb + nvar);
      } while (nvar > 0);
      if (ttisnil(ra))  // break loop?
        pc++;  // skip jump (break loop)
      else
        dojump(pc, GETARG_sBx(*pc) + 1);  // jump back
      vmnext;
    }
    L_OP_TFORPREP: {  // for compatibility only
      savepc();
      if (ttistable(ra)) {
        setobjs2s(ra + 1, ra);
        TString* nextname = luaS_newliteral(L, "next");
        setobj2s(XRA(i), luaH_getstr(hvalue(gt(L)), nextname));
      }
      dojump(pc, GETARG_sBx(i));
      vmnext;
    }
    L_OP_SETLIST:
    L_OP_SETLISTO: {
      runtime_check(L, ttistable(ra));
      Table* h = hvalue(ra);
      int bc = GETARG_Bx(i);
      int n;
      if (GET_OPCODE(i) == OP_SETLIST) {
        n = (bc & (LFIELDS_PER_FLUSH - 1)) + 1;
      } else {
        n = static_cast<int>(L->top - ra) - 1;
        L->top = L->ci->top;
      }
      bc &= ~(LFIELDS_PER_FLUSH - 1);  // bc = bc - bc%FPF
      for (; n > 0; n--) setobj2t(luaH_setnum(L, h, bc + n), ra + n);
      vmnext;
    }
    L_OP_CLOSE: {
      savepc();
      luaF_close(L, ra);
      vmnext;
    }
    L_OP_CLOSURE: {
      savepc();
      Proto* p = cl->p->p[GETARG_Bx(i)];
      int nup = p->nups;
      Closure* ncl = luaF_newLclosure(L, nup, &cl->g);
      ncl->l.p = p;
      for (int j = 0; j < nup; j++, pc++) {
        if (GET_OPCODE(*pc) == OP_GETUPVAL)
          ncl->l.upvals[j] = cl->upvals[GETARG_B(*pc)];
        else
          ncl->l.upvals[j] = luaF_findupval(L, base + GETARG_B(*pc));
      }
      shownpc = pc;  // past the upvalue pseudo-instructions
      setclvalue(ra, ncl);
      luaC_checkGC(L);
      vmnext;
    }
    // the table instructions may call out at any point: they see pc shown
    // on entry
    L_SHOW_GETGLOBAL: savepc(); goto L_OP_GETGLOBAL;
    L_SHOW_GETTABLE: savepc(); goto L_OP_GETTABLE;
    L_SHOW_SETGLOBAL: savepc(); goto L_OP_SETGLOBAL;
    L_SHOW_SETTABLE: savepc(); goto L_OP_SETTABLE;
    L_SHOW_NEWTABLE: savepc(); goto L_OP_NEWTABLE;
    L_SHOW_SELF: savepc(); goto L_OP_SELF;
    L_SHOW_SETLIST: savepc(); goto L_OP_SETLIST;
    L_SHOW_SETLISTO: savepc(); goto L_OP_SETLISTO;
    L_INVALID:
      savepc();
      luaG_runerror(L, "invalid instruction");
  }
}
