// Per-thread state and the global state shared by a state's threads.
#ifndef QO_LSTATE_H
#define QO_LSTATE_H

#include "lua/core/lobject.h"
#include "lua/core/ltm.h"
#include "lua/core/lzio.h"

struct lua_longjmp;  // defined in ldo.cpp

// the globals table of a thread
#define gt(L) (&L->_gt)
// the registry table
#define registry(L) (&G(L)->_registry)

#define EXTRA_STACK 5  // extra stack space for metamethod calls and the like
#define BASIC_CI_SIZE 8
#define BASIC_STACK_SIZE (2 * LUA_MINSTACK)

struct stringtable {
  GCObject** hash;
  lu_int32 nuse;  // number of elements
  int size;
};

// information about a call
struct CallInfo {
  StkId base;  // base for called function
  StkId top;  // top for this function
  int state;  // bit fields; see below
  union {
    struct {  // for Lua functions
      const Instruction* savedpc;
      const Instruction** pc;  // points to `pc' variable in `luaV_execute'
      int tailcalls;  // number of tail calls lost under this entry
    } l;
    struct {  // for C functions
      int dummy;
    } c;
  } u;
};

// bit fields for CallInfo state
#define CI_C (1 << 0)  // 1 if function is a C function
#define CI_HASFRAME (1 << 1)  // 1 if (Lua) function has an active `luaV_execute' running it
#define CI_CALLING (1 << 2)  // 1 if Lua function is calling another Lua function
#define CI_SAVEDPC (1 << 3)  // 1 if `savedpc' is updated
#define CI_YIELD (1 << 4)  // 1 if thread is suspended

#define ci_func(ci) (clvalue((ci)->base - 1))

// `global state', shared by all threads of this state
struct global_State {
  stringtable strt;  // hash table for strings
  lua_Alloc allocFn;
  void* allocData;
  GCObject* rootgc;  // list of (almost) all collectable objects
  GCObject* rootudata;  // (separated) list of all userdata
  GCObject* tmudata;  // list of userdata to be GC
  Mbuffer buff;  // temporary buffer for string concatentation
  lu_mem GCthreshold;
  lu_mem nblocks;  // number of `bytes' currently allocated
  lua_CFunction panic;  // to be called in unprotected errors
  TObject _registry;
  TObject _defaultmeta;
  lua_State* mainthread;
  Node dummynode[1];  // common node array for all empty tables
  TString* tmname[TM_N];  // array with tag-method names
  TString* fixedname[NUM_FIXEDNAMES];  // library names looked up on every call
  TObject typemeta[NUM_TYPEMETA];  // the per-type tables
  lua_ExitFunction panicExit;
  int tuning;
  void* userSlot;
  lua_GCMarkHook gcMarkHook;
  // nested native calls and resumes of all threads together: one C stack
  // serves every coroutine, so the limit must count across them
  unsigned short nCcalls;
  // a state with a ceiling also counts its bytes in the one account of all such states
  // (lmem)
  lu_byte inShared;
  // the most bytes the state may hold; 0 for no ceiling
  lu_mem memLimit;
  // the states in the shared account, linked, and the thread each joined it from: an
  // allocation at the shared ceiling may collect the others that are idle on its thread
  global_State* sharedPrev;
  global_State* sharedNext;
  const void* sharedThread;
  // protected runs in progress (calls, resumes, loads): a state with none and no call
  // under way is idle, and may be collected for another's allocation
  unsigned short nprotected;
  lu_byte gcrunning;  // a collection is in progress
  lu_byte parsing;  // a chunk is being compiled: its prototypes are anchored nowhere
  lu_byte gcsafe;  // the allocation under way may collect the state's own garbage
  lu_mem gclive;  // the bytes the state held after its last collection
};

// `per thread' state
struct lua_State {
  CommonHeader;
  StkId top;  // first free slot in the stack
  StkId base;  // base of current function
  global_State* l_G;
  CallInfo* ci;  // call info for current function
  StkId stack_last;  // last free slot in the stack
  StkId stack;  // stack base
  int stacksize;
  CallInfo* end_ci;  // points after end of ci array
  CallInfo* base_ci;  // array of CallInfo's
  unsigned short size_ci;  // size of array `base_ci'
  unsigned short nCcalls;  // nested C calls of this thread (no yield across them)
  lu_byte hookmask;
  lu_byte allowhook;
  lu_byte hookinit;
  int basehookcount;
  int hookcount;
  lua_Hook hook;
  TObject _gt;  // table of globals
  GCObject* openupval;  // list of open upvalues in this stack
  GCObject* gclist;
  lua_longjmp* errorJmp;  // current error recover point
  ptrdiff_t errfunc;  // current error handling function (stack index)
  ptrdiff_t errhandling;  // the errfunc whose handler runs now; 0 when none does
  int errretries;  // nested calls of that handler for errors it raised itself
  int allocKind;  // passed to the allocator with every request
  int userData;  // free slot for the embedding program
};

#define G(L) (L->l_G)

// macros to convert a GCObject into a specific value
#define gcotots(o) (&((o)->ts))
#define gcotou(o) (&((o)->u))
#define gcotocl(o) (&((o)->cl))
#define gcotoh(o) (&((o)->h))
#define gcotop(o) (&((o)->p))
#define gcotouv(o) (&((o)->uv))
#define gcototh(o) (reinterpret_cast<lua_State*>(o))

// macro to convert any value into a GCObject
#define valtogco(v) (reinterpret_cast<GCObject*>(v))

lua_State* luaE_newthread(lua_State* L);
void luaE_freethread(lua_State* L, lua_State* L1);

#endif
