// Stop-the-world mark and sweep collector.
#include "lua/core/lgc.h"

#include <cstring>

#include "lua/core/ldebug.h"
#include "lua/core/ldo.h"
#include "lua/core/lfunc.h"
#include "lua/core/lmem.h"
#include "lua/core/lstate.h"
#include "lua/core/lstring.h"
#include "lua/core/ltable.h"
#include "lua/core/ltm.h"

int luaC_stress = 0;

struct lua_GCState {
  GCObject* tmark;  // list of marked objects to be traversed
  GCObject* wk;  // list of traversed key-weak tables (to be cleared)
  GCObject* wv;  // list of traversed value-weak tables
  GCObject* wkv;  // list of traversed key-value weak tables
  global_State* g;
  lua_State* L;  // thread handed to the mark hook
  int shrink;  // stacks may shrink (no native code holds a pointer into them)
};

#define bitmask(b) (1 << (b))
#define setbit(x, b) ((x) |= bitmask(b))
#define resetbit(x, b) ((x) &= static_cast<lu_byte>(~bitmask(b)))
#define testbit(x, b) ((x) & bitmask(b))

#define unmark(x) resetbit((x)->gch.marked, 0)
#define isfinalized(u) (!testbit((u)->uv.marked, 1))
#define markfinalized(u) resetbit((u)->uv.marked, 1)

#define markvalue(st, o)                                      \
  {                                                          \
    if (iscollectable(o) && !ismarked(gcvalue(o))) reallymarkobject(st, gcvalue(o)); \
  }

#define markobject(st, t) \
  {                       \
    if (!ismarked(valtogco(t))) reallymarkobject(st, valtogco(t)); \
  }

static void reallymarkobject(lua_GCState* st, GCObject* o) {
  setbit(o->gch.marked, 0);  // mark object
  switch (o->gch.tt) {
    case LUA_TUSERDATA: {
      Table* mt = gcotou(o)->uv.metatable;
      if (mt) markobject(st, mt);
      break;
    }
    case LUA_TFUNCTION:
      gcotocl(o)->c.gclist = st->tmark;
      st->tmark = o;
      break;
    case LUA_TTABLE:
      gcotoh(o)->gclist = st->tmark;
      st->tmark = o;
      break;
    case LUA_TTHREAD:
      gcototh(o)->gclist = st->tmark;
      st->tmark = o;
      break;
    case LUA_TPROTO:
      gcotop(o)->gclist = st->tmark;
      st->tmark = o;
      break;
    default:  // strings and wide strings refer to nothing
      break;
  }
}

static void marktmu(lua_GCState* st) {
  for (GCObject* u = st->g->tmudata; u; u = u->gch.next) {
    unmark(u);  // may be marked, if left from previous GC
    reallymarkobject(st, u);
  }
}

// moves `dead' udata that need finalization to list `tmudata'
size_t luaC_separateudata(lua_State* L) {
  size_t deadmem = 0;
  GCObject** p = &G(L)->rootudata;
  GCObject* collected = NULL;  // to collect udata with gc event
  GCObject** lastcollected = &collected;
  GCObject* curr;
  while ((curr = *p) != NULL) {
    Udata* u = gcotou(curr);
    const TObject* tm = NULL;
    if (!ismarked(curr) && !isfinalized(u) && u->uv.metatable)
      tm = fasttm(L, u->uv.metatable, TM_GC);
    if (ismarked(curr) || isfinalized(u) || tm == NULL) {
      if (!ismarked(curr)) markfinalized(u);  // no gc metamethod or already finalized
      p = &curr->gch.next;
    } else {  // must call its gc method
      deadmem += luaS_udatasize(u);
      *p = curr->gch.next;
      curr->gch.next = NULL;  // link `curr' at the end of `collected' list
      *lastcollected = curr;
      lastcollected = &curr->gch.next;
    }
  }
  // insert collected udata with gc event into `tmudata' list
  *lastcollected = G(L)->tmudata;
  G(L)->tmudata = collected;
  return deadmem;
}

static void removekey(Node* n) {
  setnilvalue(gval(n));  // remove corresponding value ...
  if (gkeytt(n) >= LUA_TSTRING) setgkeytt(n, LUA_TNONE);  // dead key; remove it
}

static void traversetable(lua_GCState* st, Table* h) {
  int weakkey = 0, weakvalue = 0;
  if (h->metatable) markobject(st, h->metatable);
  const TObject* mode = h->metatable ? gfasttm(st->g, h->metatable, TM_MODE) : NULL;
  if (mode && ttisstring(mode)) {  // is there a weak mode?
    weakkey = (strchr(svalue(mode), 'k') != NULL);
    weakvalue = (strchr(svalue(mode), 'v') != NULL);
    if (weakkey || weakvalue) {  // is really weak?
      GCObject** weaklist;
      h->marked &= static_cast<lu_byte>(~(bitmask(KEYWEAKBIT) | bitmask(VALUEWEAKBIT)));  // clear bits
      h->marked |= static_cast<lu_byte>((weakkey << KEYWEAKBIT) | (weakvalue << VALUEWEAKBIT));
      weaklist = (weakkey && weakvalue) ? &st->wkv : (weakkey) ? &st->wk : &st->wv;
      h->gclist = *weaklist;  // must be cleared after GC, ...
      *weaklist = valtogco(h);  // ... so put in the appropriate list
    }
  }
  if (!weakvalue) {
    for (int i = h->sizearray - 1; i >= 0; i--) markvalue(st, &h->array[i]);
  }
  if (h->node != st->g->dummynode) {
    for (int i = sizenode(h) - 1; i >= 0; i--) {
      Node* n = gnode(h, i);
      if (!ttisnil(gval(n))) {
        if (!weakkey && gkeytt(n) >= LUA_TSTRING && !ismarked(gkeyval(n).gc))
          reallymarkobject(st, gkeyval(n).gc);
        if (!weakvalue) markvalue(st, gval(n));
      }
    }
  }
}

static void traverseproto(lua_GCState* st, Proto* f) {
  if (f->source) markobject(st, f->source);
  for (int i = 0; i < f->sizek; i++) {  // mark literal strings
    if (ttisstring(f->k + i) || ttiswstring(f->k + i)) markobject(st, tsvalue(f->k + i));
  }
  for (int i = 0; i < f->sizeupvalues; i++) {  // mark upvalue names
    if (f->upvalues[i]) markobject(st, f->upvalues[i]);
  }
  for (int i = 0; i < f->sizep; i++) {  // mark nested protos
    if (f->p[i]) markobject(st, f->p[i]);
  }
  for (int i = 0; i < f->sizelocvars; i++) {  // mark local-variable names
    if (f->locvars[i].varname) markobject(st, f->locvars[i].varname);
  }
}

static void traverseclosure(lua_GCState* st, Closure* cl) {
  if (cl->c.isC) {
    for (int i = 0; i < cl->c.nupvalues; i++)  // mark its upvalues
      markvalue(st, &cl->c.upvalue[i]);
  } else {
    markobject(st, cl->l.p);
    markvalue(st, &cl->l.g);
    for (int i = 0; i < cl->l.nupvalues; i++) {  // mark its upvalues
      UpVal* u = cl->l.upvals[i];
      if (u == NULL) continue;
      // the value is marked wherever it lives: an open upvalue may point
      // into the stack of a thread that is itself unreachable
      markvalue(st, u->v);
      u->marked |= 1;
    }
  }
}

// A deep recursion leaves its thread with a big stack and frame array: each collection
// halves either while less than a quarter of it is in use, down to twice its first size.
static void checkstacksizes(lua_State* L1, StkId max) {
  int used = static_cast<int>(L1->ci - L1->base_ci);
  if (4 * used < L1->size_ci && 2 * BASIC_CI_SIZE < L1->size_ci) luaD_reallocCI(L1, L1->size_ci / 2);
  used = static_cast<int>(max - L1->stack);
  if (4 * used < L1->stacksize && 2 * (BASIC_STACK_SIZE + EXTRA_STACK) < L1->stacksize)
    luaD_reallocstack(L1, L1->stacksize / 2);
}

// clears the unused part of the stack, so that stale values do not survive
static void traversestack(lua_GCState* st, lua_State* L1) {
  markvalue(st, gt(L1));
  StkId lim = L1->top;
  for (CallInfo* ci = L1->base_ci; ci <= L1->ci; ci++) {
    if (lim < ci->top) lim = ci->top;
  }
  StkId o;
  for (o = L1->stack; o < L1->top; o++) markvalue(st, o);
  for (; o <= lim; o++) setnilvalue(o);
  if (st->shrink) checkstacksizes(L1, lim);
  if (st->g->gcMarkHook) {
    st->L = L1;
    st->g->gcMarkHook(st);
  }
}

static void propagatemarks(lua_GCState* st) {
  while (st->tmark) {  // traverse marked objects
    switch (st->tmark->gch.tt) {
      case LUA_TTABLE: {
        Table* h = gcotoh(st->tmark);
        st->tmark = h->gclist;
        traversetable(st, h);
        break;
      }
      case LUA_TFUNCTION: {
        Closure* cl = gcotocl(st->tmark);
        st->tmark = cl->c.gclist;
        traverseclosure(st, cl);
        break;
      }
      case LUA_TTHREAD: {
        lua_State* th = gcototh(st->tmark);
        st->tmark = th->gclist;
        traversestack(st, th);
        break;
      }
      case LUA_TPROTO: {
        Proto* p = gcotop(st->tmark);
        st->tmark = p->gclist;
        traverseproto(st, p);
        break;
      }
      default:
        st->tmark = NULL;  // cannot happen
    }
  }
}

// strings and wide strings are values, never cleared from weak tables
static int valismarked(const TObject* o) {
  if (ttisstring(o) || ttiswstring(o)) {
    setbit(gcvalue(o)->gch.marked, 0);
    return 1;
  }
  return !iscollectable(o) || testbit(o->value.gc->gch.marked, 0);
}

static void cleartablekeys(GCObject* l) {
  while (l) {
    Table* h = gcotoh(l);
    if (h->firstfree != NULL) {  // a real hash part (not the shared empty node)
      for (int i = sizenode(h) - 1; i >= 0; i--) {
        Node* n = gnode(h, i);
        if (ttisnil(gval(n))) continue;
        TObject k;
        getnodekey(&k, n);
        if (!valismarked(&k)) removekey(n);
      }
    }
    l = h->gclist;
  }
}

static void cleartablevalues(GCObject* l) {
  while (l) {
    Table* h = gcotoh(l);
    for (int i = h->sizearray - 1; i >= 0; i--) {
      TObject* o = &h->array[i];
      if (!valismarked(o)) setnilvalue(o);  // remove value
    }
    if (h->firstfree != NULL) {  // a real hash part (not the shared empty node)
      for (int i = sizenode(h) - 1; i >= 0; i--) {
        Node* n = gnode(h, i);
        if (!ttisnil(gval(n)) && !valismarked(gval(n))) removekey(n);
      }
    }
    l = h->gclist;
  }
}

static void freeobj(lua_State* L, GCObject* o) {
  switch (o->gch.tt) {
    case LUA_TPROTO:
      luaF_freeproto(L, gcotop(o));
      break;
    case LUA_TFUNCTION:
      luaF_freeclosure(L, gcotocl(o));
      break;
    case LUA_TUPVAL:
      luaM_freelem(L, gcotouv(o));
      break;
    case LUA_TTABLE:
      luaH_free(L, gcotoh(o));
      break;
    case LUA_TTHREAD:
      luaE_freethread(L, gcototh(o));
      break;
    case LUA_TSTRING:
      luaM_free(L, o, sizestring(gcotots(o)->tsv.len));
      break;
    case LUA_TWSTRING:
      luaM_free(L, o, sizewstring(gcotots(o)->tsv.len));
      break;
    case LUA_TUSERDATA:
      luaM_free(L, o, luaS_udatasize(gcotou(o)));
      break;
  }
}

static int sweeplist(lua_State* L, GCObject** p, int all) {
  int freed = 0;
  GCObject* curr;
  while ((curr = *p) != NULL) {
    if (!all && ismarked(curr)) {
      unmark(curr);
      p = &curr->gch.next;
    } else {
      *p = curr->gch.next;
      freeobj(L, curr);
      freed++;
    }
  }
  return freed;
}

static void sweepstrings(lua_State* L, int all) {
  for (int i = 0; i < G(L)->strt.size; i++) {  // for each list
    G(L)->strt.nuse -= static_cast<lu_int32>(sweeplist(L, &G(L)->strt.hash[i], all));
  }
}

static void checkSizes(lua_State* L, lu_mem deadmem) {
  global_State* g = G(L);
  // check size of string hash
  if (g->strt.nuse < static_cast<lu_int32>(g->strt.size / 4) && g->strt.size > MINSTRTABSIZE * 2)
    luaS_resize(L, g->strt.size / 2);  // table is too big
  // check size of buffer
  if (luaZ_sizebuffer(&g->buff) > LUA_MINBUFFER * 2) {  // buffer too big?
    size_t newsize = luaZ_sizebuffer(&g->buff) / 2;
    luaZ_resizebuffer(L, &g->buff, newsize);
  }
  // next threshold: twice the live bytes, less the userdata that only wait
  // for their finalisers (they go with the next cycle); never below the
  // bytes in use
  lu_mem twice = 2 * g->nblocks;
  g->GCthreshold = (twice > deadmem + g->nblocks) ? twice - deadmem : g->nblocks;
  luaC_fitthreshold(g);
}

// Collections run by seven eighths of the ceiling, so garbage never makes an allocation
// fail. Once the live bytes are past that point, collecting on every check would only
// cost time: the next collection then waits for the ceiling, which fails first.
void luaC_fitthreshold(global_State* g) {
  if (g->memLimit == 0) return;
  const lu_mem point = g->memLimit - g->memLimit / 8;
  if (g->nblocks >= point)
    g->GCthreshold = g->memLimit;
  else if (g->GCthreshold > point)
    g->GCthreshold = point;
}

static void do1gcTM(lua_State* L, Udata* udata) {
  const TObject* tm = udata->uv.metatable ? fasttm(L, udata->uv.metatable, TM_GC) : NULL;
  if (tm != NULL && ttisfunction(tm)) {
    setobj2s(L->top, tm);
    setuvalue(L->top + 1, udata);
    L->top += 2;
    luaD_call(L, L->top - 2, 0);
  }
}

static void callfinalisers(lua_State* L, void*) { luaC_callGCTM(L); }

void luaC_callGCTM(lua_State* L) {
  if (L->errorJmp == NULL) {
    // A collection that a native call of the host ran outside any protected call: a
    // finaliser's error (a limit's stop among them) has nowhere to go and would end the
    // process. It is dropped, and the remaining finalisers run.
    while (G(L)->tmudata != NULL) {
      ptrdiff_t top = savestack(L, L->top);
      if (luaD_pcall(L, callfinalisers, NULL, top, 0) != 0) L->top = restorestack(L, top);
    }
    return;
  }
  // Finalisers are script code like any other: they run with the state's hooks, even
  // when a hook's own allocation collected them, so a count hook that limits a run
  // limits the finalisers that run inside it too.
  lu_byte oldah = L->allowhook;
  L->allowhook = 1;
  L->top++;  // reserve space to keep udata while runs its gc method
  try {
    while (G(L)->tmudata != NULL) {
      GCObject* o = G(L)->tmudata;
      Udata* udata = gcotou(o);
      G(L)->tmudata = udata->uv.next;  // remove udata from `tmudata'
      udata->uv.next = G(L)->rootudata;  // return it to `root' list
      G(L)->rootudata = o;
      setuvalue(L->top - 1, udata);  // keep a reference to it
      unmark(o);
      markfinalized(udata);
      do1gcTM(L, udata);
    }
  } catch (...) {
    // the error value is on top: leave the stack to the protected call
    L->allowhook = oldah;
    throw;
  }
  L->top--;
  L->allowhook = oldah;
}

void luaC_sweep(lua_State* L, int all) {
  sweepstrings(L, all);
  sweeplist(L, &G(L)->rootudata, all);
  sweeplist(L, &G(L)->rootgc, all);
}

// mark root set
static void markroot(lua_GCState* st, lua_State* L) {
  global_State* g = st->g;
  markvalue(st, &g->_defaultmeta);
  for (int i = 0; i < NUM_TYPEMETA; i++) markvalue(st, &g->typemeta[i]);
  markvalue(st, registry(L));
  traversestack(st, g->mainthread);
  if (L != g->mainthread)  // another thread is running?
    markvalue(st, gt(L));  // cannot collect its table of globals
  if (L != g->mainthread) {
    TObject th;
    setthvalue(&th, L);
    markvalue(st, &th);
  }
  if (g->gcMarkHook) {
    st->L = g->mainthread;
    g->gcMarkHook(st);
  }
}

// returns the bytes of the userdata kept only for their finalisers
static size_t mark(lua_State* L, int shrink) {
  lua_GCState st;
  st.g = G(L);
  st.shrink = shrink;
  st.tmark = st.wk = st.wv = st.wkv = NULL;
  st.L = G(L)->mainthread;
  markroot(&st, L);
  propagatemarks(&st);  // mark all reachable objects
  size_t deadmem = luaC_separateudata(L);  // separate userdata to be preserved
  marktmu(&st);  // mark `preserved' userdata
  propagatemarks(&st);  // remark, to propagate `preserveness'
  cleartablekeys(st.wk);
  // `propagatemarks' may reborn some weak tables; clear them too
  cleartablevalues(st.wv);
  cleartablekeys(st.wkv);
  cleartablevalues(st.wkv);
  return deadmem;
}

// Marks the state running a collection while it lives, also when a finaliser's error
// unwinds through it.
struct GCRunning {
  global_State* g;
  explicit GCRunning(global_State* state) : g(state) { g->gcrunning = 1; }
  ~GCRunning() { g->gcrunning = 0; }
};

void luaC_collectgarbage(lua_State* L) {
  {
    GCRunning running(G(L));
    size_t deadmem = mark(L, 1);
    luaC_sweep(L, 0);
    checkSizes(L, deadmem);
    G(L)->gclive = G(L)->nblocks;
  }
  luaC_callGCTM(L);
}

void luaC_collectinplace(lua_State* L) {
  global_State* g = G(L);
  GCRunning running(g);
  size_t deadmem = mark(L, 0);
  luaC_sweep(L, 0);
  g->gclive = g->nblocks;
  // the next threshold as a full collection sets it; the string table and the scratch
  // buffer keep their sizes (a concatenation may be filling the buffer)
  lu_mem twice = 2 * g->nblocks;
  g->GCthreshold = (twice > deadmem + g->nblocks) ? twice - deadmem : g->nblocks;
  luaC_fitthreshold(g);
}

void luaC_link(lua_State* L, GCObject* o, lu_byte tt) {
  o->gch.next = G(L)->rootgc;
  G(L)->rootgc = o;
  o->gch.marked = 0;
  o->gch.tt = tt;
}

lua_State* lua_gcthread(lua_GCState* st) { return st->L; }

void lua_gcmarkvalue(lua_GCState* st, int idx) {
  lua_State* L = st->L;
  StkId o = (idx > 0) ? L->base + (idx - 1) : L->top + idx;
  if (o >= L->stack && o < L->top) markvalue(st, o);
}

void lua_setgcmarkhook(lua_State* L, lua_GCMarkHook hook) { G(L)->gcMarkHook = hook; }
