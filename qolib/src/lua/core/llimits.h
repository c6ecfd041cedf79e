// Limits, basic types and small helpers shared by the runtime modules.
#ifndef QO_LLIMITS_H
#define QO_LLIMITS_H

#include <climits>
#include <cstddef>
#include <cstdint>

#include "lua/core/lua.h"

typedef uint32_t lu_hash;
typedef uint32_t lu_int32;
typedef size_t lu_mem;
typedef unsigned char lu_byte;
typedef uint32_t Instruction;

#define MAX_SIZET ((size_t)(~(size_t)0) - 2)
#define MAX_INT (INT_MAX - 2)

// largest block the allocator is asked for
#define MAX_BLOCKSIZE 0xFFFFFFFCu

// type to ensure maximum alignment
union L_Umaxalign {
  double u;
  void* s;
  long l;
};

#define cast(t, exp) ((t)(exp))

#define lua_assert(c) ((void)0)

#define MAXSTACK 250       // registers of a function
#define MAXVARS 200        // active locals of a function
#define MAXUPVALUES 32     // upvalues of a function
#define MAXPARAMS 100      // parameters of a function
#define LUA_MAXCCALLS 200  // nested native calls
// C stack a call needs left below it: room for the deepest run of native frames between
// two checks (one interpreter frame and a library function's, which without optimisation
// and with sanitizer redzones take up to 60 KB) and for raising the error. An error
// handler may use its first half; below that only "error in error handling" is raised.
#define LUAI_CSTACKRESERVE (256 * 1024)
#define LUA_MAXCALLS 4096  // call frames
#define LUAI_MAXERRRETRIES 4  // calls of an error handler again for an error it raised
#define LUAI_MAXSTACKFRAME 2048  // lua_checkstack limit

#define MINSTRTABSIZE 32
#define LUA_MINBUFFER 32

#endif
