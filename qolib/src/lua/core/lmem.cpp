// Memory manager: one reallocation function over the state's allocator.
#include "lua/core/lmem.h"

#include <cstdlib>
#include <cstring>

#include "lua/core/ldebug.h"
#include "lua/core/ldo.h"
#include "lua/core/lgc.h"
#include "lua/core/lstate.h"

#define MINSIZEARRAY 4

// The shared account: the bytes of every state in it together, and their ceiling (0: none).
// States with a ceiling are the host's limited ones, run on one thread.
static lu_mem sharedBytes = 0;
static lu_mem sharedLimit = 0;
static lu_mem sharedFloor = 0;  // what each state may hold whatever the others hold
static global_State* sharedStates = NULL;  // the states in the account, linked
// a tag of the running thread: its own address differs between threads
static thread_local char threadTag;

void luaM_joinshared(global_State* g) {
  if (g->inShared) return;
  g->inShared = 1;
  sharedBytes += g->nblocks;
  g->sharedThread = &threadTag;
  g->sharedPrev = NULL;
  g->sharedNext = sharedStates;
  if (sharedStates) sharedStates->sharedPrev = g;
  sharedStates = g;
}

void luaM_leaveshared(global_State* g) {
  if (!g->inShared) return;
  sharedBytes -= g->nblocks;
  g->inShared = 0;
  if (g->sharedPrev)
    g->sharedPrev->sharedNext = g->sharedNext;
  else
    sharedStates = g->sharedNext;
  if (g->sharedNext) g->sharedNext->sharedPrev = g->sharedPrev;
  g->sharedPrev = g->sharedNext = NULL;
}

int luaM_sharedfits(lua_State* L, lu_mem more) {
  const global_State* g = G(L);
  // The host's own calls outside any protected call (setting a fresh state up) have no
  // script to fail: a state that finds the others holding everything fails at its script.
  if (!g->inShared || sharedLimit == 0 || L->errorJmp == NULL) return 1;
  // A state within its floor can always report its error and start its script.
  if (g->nblocks <= sharedFloor && more <= sharedFloor - g->nblocks) return 1;
  return more <= sharedLimit && sharedBytes <= sharedLimit - more;
}

int luaM_sharedpressed(const global_State* g) {
  if (!g->inShared || sharedLimit == 0 || sharedBytes <= sharedLimit - sharedLimit / 8) return 0;
  const lu_mem step = sharedLimit / 64 > 65536 ? sharedLimit / 64 : 65536;
  return g->nblocks > g->gclive && g->nblocks - g->gclive > step;
}

int luaM_fits(lua_State* L, lu_mem more) {
  const global_State* g = G(L);
  return more <= g->memLimit && g->nblocks <= g->memLimit - more && luaM_sharedfits(L, more);
}

// A state is idle when nothing runs in it: no call, no protected run (a load among
// them), no collection. Collecting it then is what the host may do between its runs.
static int isidle(const global_State* g) {
  return g->nCcalls == 0 && g->nprotected == 0 && !g->gcrunning && !g->parsing;
}

int luaM_collectidle(const global_State* except) {
  int collected = 0;
  for (global_State* g = sharedStates; g != NULL; g = g->sharedNext) {
    if (g == except || g->sharedThread != &threadTag || !isidle(g)) continue;
    luaC_collectinplace(g->mainthread);
    collected++;
  }
  return collected;
}

int luaM_makeroom(lua_State* L, lu_mem more) {
  global_State* g = G(L);
  // The state's own garbage first, where the allocation under way allows a collection:
  // every live object anchored, nothing half made, no collection running already.
  if (g->gcsafe && !g->gcrunning && !g->parsing && g->GCthreshold != ~static_cast<lu_mem>(0)) {
    luaC_collectinplace(L);
    if (luaM_fits(L, more)) return 1;
  }
  // Then the others' garbage, when the shared ceiling is what refuses.
  if (more <= g->memLimit && g->nblocks <= g->memLimit - more && g->inShared && luaM_collectidle(g) > 0)
    return luaM_fits(L, more);
  return 0;
}

int luaM_reserveshared(lua_State* L, lu_mem bytes) {
  const auto room = [bytes] { return sharedLimit == 0 || (bytes <= sharedLimit && sharedBytes <= sharedLimit - bytes); };
  if (!room() && L != NULL) {
    global_State* g = G(L);
    if (!g->gcrunning && !g->parsing && g->GCthreshold != ~static_cast<lu_mem>(0)) luaC_collectinplace(L);
  }
  if (!room()) luaM_collectidle(L ? G(L) : NULL);
  if (!room()) return 0;
  sharedBytes += bytes;
  return 1;
}

void luaM_releaseshared(lu_mem bytes) { sharedBytes -= bytes < sharedBytes ? bytes : sharedBytes; }

luaM_CollectableAlloc::luaM_CollectableAlloc(global_State* state) : g(state), previous(state->gcsafe) {
  g->gcsafe = 1;
}
luaM_CollectableAlloc::~luaM_CollectableAlloc() { g->gcsafe = previous; }

void luaM_addcount(global_State* g, lu_mem bytes) {
  g->nblocks += bytes;
  if (g->inShared) sharedBytes += bytes;
}

void luaM_subcount(global_State* g, lu_mem bytes) {
  g->nblocks -= bytes;
  if (g->inShared) sharedBytes -= bytes;
}

void lua_setsharedmemlimit(size_t bytes, size_t floor) {
  sharedLimit = bytes;
  sharedFloor = floor;
}
size_t lua_getsharedmemlimit(void) { return sharedLimit; }
size_t lua_getsharedmemcount(void) { return sharedBytes; }

void* luaM_defaultalloc(void*, void* block, size_t, size_t size, int, int) {
  if (size == 0) {
    free(block);
    return NULL;
  }
  if (block == NULL) return malloc(size);  // most blocks are new: skip realloc's checks
  return realloc(block, size);
}

// The compiler's arrays grow to megabytes for a long chunk, and a reallocation copies
// them whole: a big one is copied into its new block a piece at a time instead, each piece
// charged to the count hook, so a time limit stops a long compile inside the copy too.
// The old block stays the array's until the copy is complete.
static void* growcharged(lua_State* L, void* block, lu_mem oldbytes, lu_mem newbytes) {
  char* grown = static_cast<char*>(luaM_realloc(L, NULL, 0, newbytes));
  try {
    for (lu_mem at = 0; at < oldbytes; at += LUA_CHARGEPIECE) {
      const lu_mem n = oldbytes - at < LUA_CHARGEPIECE ? oldbytes - at : LUA_CHARGEPIECE;
      luaD_chargeload(L, static_cast<int>(n / kCopiedBytesPerInstruction));
      memcpy(grown + at, static_cast<const char*>(block) + at, n);
    }
  } catch (...) {
    luaM_realloc(L, grown, newbytes, 0);
    throw;
  }
  luaM_realloc(L, block, oldbytes, 0);
  return grown;
}

void* luaM_growaux(lua_State* L, void* block, int* size, int size_elems, int limit,
                   const char* errormsg) {
  int newsize;
  if (*size >= limit / 2) {  // cannot double it?
    if (*size > limit - MINSIZEARRAY)  // try something smaller...
      luaG_runerror(L, errormsg);
    newsize = limit;  // still have at least MINSIZEARRAY free places
  } else {
    newsize = (*size) * 2;
    if (newsize < MINSIZEARRAY) newsize = MINSIZEARRAY;  // minimum size
  }
  const lu_mem oldbytes = cast(lu_mem, *size) * cast(lu_mem, size_elems);
  const lu_mem newbytes = cast(lu_mem, newsize) * cast(lu_mem, size_elems);
  void* newblock = oldbytes < LUA_CHARGEPIECE ? luaM_realloc(L, block, oldbytes, newbytes)
                                              : growcharged(L, block, oldbytes, newbytes);
  *size = newsize;  // update only when everything else is OK
  return newblock;
}

void* luaM_realloc(lua_State* L, void* block, lu_mem oldsize, lu_mem size) {
  global_State* g = G(L);
  if (size >= 0xFFFFFFFDu) luaG_runerror(L, "memory allocation error: block too big");
  if (size > oldsize && g->memLimit != 0 && !luaM_fits(L, size - oldsize) && !luaM_makeroom(L, size - oldsize))
    luaG_memlimiterror(L);
  if (size == 0) {
    if (block != NULL) {
      g->allocFn(g->allocData, block, oldsize, 0, 0, L->allocKind);
      block = NULL;
    }
  } else {
    block = g->allocFn(g->allocData, block, oldsize, size, 0, L->allocKind);
    if (block == NULL) luaD_throw(L, LUA_ERRMEM);
  }
  luaM_subcount(g, oldsize);
  luaM_addcount(g, size);
  return block;
}
