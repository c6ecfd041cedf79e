// Garbage collector.
#ifndef QO_LGC_H
#define QO_LGC_H

#include "lua/core/lmem.h"
#include "lua/core/lobject.h"

struct global_State;

// mark bits
#define MARKBIT 0
#define KEYWEAKBIT 1  // tables: weak keys; userdata: not yet finalised
#define VALUEWEAKBIT 2  // tables: weak values
#define FIXEDBIT 4  // never collected
#define INLINENODESBIT 5  // tables: made with their first nodes in the header's block

#define ismarked(x) ((x)->gch.marked & ((1 << MARKBIT) | (1 << FIXEDBIT)))

// runs a collection when the byte count reached the threshold, or when the states in the
// shared account are near its ceiling and this one has grown since its last collection
#define luaC_checkGC(L)                                                                          \
  {                                                                                              \
    if (luaC_stress || G(L)->nblocks >= G(L)->GCthreshold || (G(L)->inShared && luaM_sharedpressed(G(L)))) \
      luaC_collectgarbage(L);                                                                    \
  }

// test knob: collect at every check
extern int luaC_stress;

size_t luaC_separateudata(lua_State* L);
void luaC_callGCTM(lua_State* L);
void luaC_sweep(lua_State* L, int all);
void luaC_collectgarbage(lua_State* L);
// A collection that may run inside an allocation, or in a state idle while another runs:
// stacks, the string table and the scratch buffer keep their sizes, and the finalisers
// of what it found dead wait for the state's next full collection.
void luaC_collectinplace(lua_State* L);
void luaC_link(lua_State* L, GCObject* o, lu_byte tt);
// Under a memory ceiling the next collection comes before the count nears it.
void luaC_fitthreshold(global_State* g);

#endif
