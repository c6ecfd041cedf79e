// Memory manager: one reallocation function over the state's allocator.
#include "lua/core/lmem.h"

#include <cstdlib>

#include "lua/core/ldebug.h"
#include "lua/core/ldo.h"
#include "lua/core/lstate.h"

#define MINSIZEARRAY 4

void* luaM_defaultalloc(void*, void* block, size_t, size_t size, int, int) {
  if (size == 0) {
    free(block);
    return NULL;
  }
  if (block == NULL) return malloc(size);  // most blocks are new: skip realloc's checks
  return realloc(block, size);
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
  void* newblock = luaM_realloc(L, block, cast(lu_mem, *size) * cast(lu_mem, size_elems),
                                cast(lu_mem, newsize) * cast(lu_mem, size_elems));
  *size = newsize;  // update only when everything else is OK
  return newblock;
}

void* luaM_realloc(lua_State* L, void* block, lu_mem oldsize, lu_mem size) {
  global_State* g = G(L);
  if (size >= 0xFFFFFFFDu) luaG_runerror(L, "memory allocation error: block too big");
  if (size > oldsize && g->memLimit != 0 && g->nblocks - oldsize + size > g->memLimit) luaG_memlimiterror(L);
  if (size == 0) {
    if (block != NULL) {
      g->allocFn(g->allocData, block, oldsize, 0, 0, L->allocKind);
      block = NULL;
    }
  } else {
    block = g->allocFn(g->allocData, block, oldsize, size, 0, L->allocKind);
    if (block == NULL) luaD_throw(L, LUA_ERRMEM);
  }
  g->nblocks -= oldsize;
  g->nblocks += size;
  return block;
}
