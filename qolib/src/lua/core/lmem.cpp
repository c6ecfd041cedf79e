// Memory manager: one reallocation function over the state's allocator.
#include "lua/core/lmem.h"

#include <cstdlib>
#include <cstring>

#include "lua/core/ldebug.h"
#include "lua/core/ldo.h"
#include "lua/core/lstate.h"

#define MINSIZEARRAY 4

// The shared account: the bytes of every state in it together, and their ceiling (0: none).
// States with a ceiling are the host's limited ones, run on one thread.
static lu_mem sharedBytes = 0;
static lu_mem sharedLimit = 0;
static lu_mem sharedFloor = 0;  // what each state may hold whatever the others hold

void luaM_joinshared(global_State* g) {
  if (g->inShared) return;
  g->inShared = 1;
  sharedBytes += g->nblocks;
}

void luaM_leaveshared(global_State* g) {
  if (!g->inShared) return;
  sharedBytes -= g->nblocks;
  g->inShared = 0;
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
  if (size > oldsize && g->memLimit != 0 &&
      (g->nblocks - oldsize + size > g->memLimit || !luaM_sharedfits(L, size - oldsize)))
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
