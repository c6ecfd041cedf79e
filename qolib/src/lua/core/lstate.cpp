// State creation and destruction.
#include "lua/core/lstate.h"

#include <cstdlib>
#include <cstring>

#include "lua/core/ldebug.h"
#include "lua/core/ldo.h"
#include "lua/core/lfunc.h"
#include "lua/core/lgc.h"
#include "lua/core/llex.h"
#include "lua/core/lmem.h"
#include "lua/core/lstring.h"
#include "lua/core/ltable.h"
#include "lua/core/ltm.h"

// process-wide settings read when states and threads are created
static lua_Alloc gDefaultAlloc = luaM_defaultalloc;
static void* gDefaultAllocData = NULL;
static int gDefaultTuning = 31;
static int gDefaultTuning2 = 10;
static size_t gInitialBufferSize = 0;
static lua_ThreadHook gThreadCreated = NULL;
static lua_ThreadHook gThreadFreed = NULL;

void lua_setdefaultallocator(lua_Alloc f, void* userData) {
  gDefaultAlloc = f ? f : luaM_defaultalloc;
  gDefaultAllocData = f ? userData : NULL;
}
lua_Alloc lua_getdefaultallocator(void** userData) {
  if (userData) *userData = gDefaultAllocData;
  return gDefaultAlloc;
}
void lua_setdefaulttuning(int value) { gDefaultTuning = value; }
void lua_setdefaulttuning2(int value) { gDefaultTuning2 = value; }
void lua_setinitialbuffersize(size_t size) { gInitialBufferSize = size; }
void lua_setthreadhooks(lua_ThreadHook created, lua_ThreadHook freed) {
  gThreadCreated = created;
  gThreadFreed = freed;
}

static int default_panic(lua_State*) { return 0; }
static void default_exit(void) { exit(EXIT_FAILURE); }

static void stack_init(lua_State* L1, lua_State* L) {
  L1->stack = luaM_newvector(L, BASIC_STACK_SIZE + EXTRA_STACK, TObject);
  L1->stacksize = BASIC_STACK_SIZE + EXTRA_STACK;
  L1->top = L1->stack;
  L1->stack_last = L1->stack + (L1->stacksize - EXTRA_STACK) - 1;
  L1->base_ci = luaM_newvector(L, BASIC_CI_SIZE, CallInfo);
  L1->ci = L1->base_ci;
  L1->ci->state = CI_C;  // not a Lua function
  setnilvalue(L1->top++);  // `function' entry for this `ci'
  L1->base = L1->ci->base = L1->top;
  L1->ci->top = L1->top + LUA_MINSTACK;
  L1->size_ci = BASIC_CI_SIZE;
  L1->end_ci = L1->base_ci + L1->size_ci;
}

static void freestack(lua_State* L, lua_State* L1) {
  luaM_freearray(L, L1->base_ci, L1->size_ci, CallInfo);
  luaM_freearray(L, L1->stack, L1->stacksize, TObject);
}

static Table* newtypetable(lua_State* L) {
  Table* t = luaH_new(L, 0, 0);
  t->metatable = hvalue(&G(L)->_defaultmeta);
  return t;
}

// opens the parts of a state that may raise errors
static void f_luaopen(lua_State* L, void*) {
  global_State* g = G(L);
  stack_init(L, L);
  for (int i = 0; i < NUM_TYPEMETA; i++) setnilvalue(&g->typemeta[i]);
  Table* dm = luaH_new(L, 0, 0);
  dm->metatable = dm;
  sethvalue(&g->_defaultmeta, dm);
  for (int tag = 1; tag < NUM_TYPEMETA; tag++) sethvalue(&g->typemeta[tag], newtypetable(L));
  sethvalue(gt(L), luaH_new(L, 0, 2));  // table of globals
  sethvalue(registry(L), luaH_new(L, 4, 2));  // registry
  g->tuning = gDefaultTuning;
  luaS_resize(L, MINSTRTABSIZE);  // initial size of string table
  luaT_init(L);
  luaX_init(L);
  luaS_fix(luaS_newliteral(L, MEMERRMSG));
  g->GCthreshold = 4 * g->nblocks;
  luaZ_openspace(L, &g->buff, gInitialBufferSize);
}

static void preinit_state(lua_State* L) {
  L->stack = NULL;
  L->stacksize = 0;
  L->errorJmp = NULL;
  L->hook = NULL;
  L->hookmask = L->hookinit = 0;
  L->basehookcount = 0;
  L->allowhook = 1;
  resethookcount(L);
  L->openupval = NULL;
  L->size_ci = 0;
  L->nCcalls = 0;
  L->base_ci = L->ci = NULL;
  L->errfunc = 0;
  L->errhandling = 0;
  L->errretries = 0;
  L->allocKind = 0;
  L->userData = 0;
  L->gclist = NULL;
  setnilvalue(gt(L));
}

static void close_state(lua_State* L) {
  global_State* g = G(L);
  luaM_leaveshared(g);  // everything goes: the shared account no longer counts it
  luaF_close(L, L->stack);  // close all upvalues for this thread
  luaC_sweep(L, 1);  // collect all elements
  luaS_freeall(L);
  luaZ_freebuffer(L, &g->buff);
  freestack(L, L);
  // the state and the global part go last, through a state on the stack
  global_State tg = *g;
  lua_State tl = *L;
  tl.l_G = &tg;
  luaM_free(&tl, g, sizeof(global_State));
  luaM_free(&tl, L, sizeof(lua_State));
}

lua_State* luaE_newthread(lua_State* L) {
  lua_State* L1 = cast(lua_State*, luaM_malloc(L, sizeof(lua_State)));
  luaC_link(L, valtogco(L1), LUA_TTHREAD);
  preinit_state(L1);
  L1->l_G = L->l_G;
  stack_init(L1, L);  // init stack
  setobj2n(gt(L1), gt(L));  // share table of globals
  if (gThreadCreated) gThreadCreated(L, L1);
  return L1;
}

void luaE_freethread(lua_State* L, lua_State* L1) {
  if (gThreadFreed) gThreadFreed(L, L1);
  // close its upvalues; they stay marked through this collection, since a
  // surviving closure may still refer to them
  UpVal* p;
  while (L1->openupval != NULL) {
    p = gcotouv(L1->openupval);
    setobj(&p->value, p->v);
    p->v = &p->value;
    L1->openupval = p->next;
    luaC_link(L, valtogco(p), LUA_TUPVAL);
    p->marked = 1;
  }
  freestack(L, L1);
  luaM_free(L, L1, sizeof(lua_State));
}

struct OpenState {
  lua_State* L;
};

static void f_allocstate(lua_State* tl, void* ud) {
  OpenState* os = static_cast<OpenState*>(ud);
  lua_State* L = cast(lua_State*, luaM_malloc(tl, sizeof(lua_State)));
  os->L = L;
  global_State* g = cast(global_State*, luaM_malloc(tl, sizeof(global_State)));
  memset(g, 0, sizeof(global_State));
  L->next = NULL;
  L->tt = LUA_TTHREAD;
  L->marked = 0;
  preinit_state(L);
  L->l_G = g;
  g->allocFn = tl->l_G->allocFn;
  g->allocData = tl->l_G->allocData;
  // the shared empty node is counted as every node is (NODECHARGE)
  g->nblocks = sizeof(lua_State) + sizeof(global_State) + (NODECHARGE - sizeof(Node));
  g->mainthread = L;
  g->GCthreshold = 0;  // mark it as unfinished state
  g->strt.size = 0;
  g->strt.nuse = 0;
  g->strt.hash = NULL;
  setnilvalue(registry(L));
  setnilvalue(&g->_defaultmeta);
  luaZ_initbuffer(L, &g->buff);
  g->panic = default_panic;
  g->panicExit = default_exit;
  g->rootgc = NULL;
  g->rootudata = NULL;
  g->tmudata = NULL;
  setnodefree(g->dummynode);
  g->userSlot = NULL;
  g->gcMarkHook = NULL;
  for (int i = 0; i < NUM_TYPEMETA; i++) setnilvalue(&g->typemeta[i]);
}

lua_State* lua_open(void) {
  global_State tg;
  memset(&tg, 0, sizeof(tg));
  tg.allocFn = gDefaultAlloc;
  tg.allocData = gDefaultAllocData;
  lua_State tl;
  memset(&tl, 0, sizeof(tl));
  tl.l_G = &tg;
  OpenState os = {NULL};
  lua_State* L = NULL;
  global_State* g = NULL;
  if (luaD_rawrunprotected(&tl, f_allocstate, &os) != 0) {
    // only the first block may exist
    if (os.L) luaM_free(&tl, os.L, sizeof(lua_State));
    return NULL;
  }
  L = os.L;
  g = G(L);
  (void)g;
  if (luaD_rawrunprotected(L, f_luaopen, NULL) != 0) {
    close_state(L);  // memory allocation error: free partial state
    return NULL;
  }
  return L;
}

static void callallgcTM(lua_State* L, void*) { luaC_callGCTM(L); }

void lua_close(lua_State* L) {
  L = G(L)->mainthread;  // only the main thread can be closed
  luaF_close(L, L->stack);  // close all upvalues for this thread
  luaC_separateudata(L);  // separate udata that have GC metamethods
  L->errfunc = 0;  // no error function during GC metamethods
  do {  // repeat until no more errors
    L->ci = L->base_ci;
    L->base = L->top = L->ci->base;
    L->nCcalls = 0;
    G(L)->nCcalls = 0;
  } while (luaD_rawrunprotected(L, callallgcTM, NULL) != 0);
  close_state(L);
}
