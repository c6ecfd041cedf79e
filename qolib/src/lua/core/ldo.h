// Stack, calls, protected execution and chunk loading.
#ifndef QO_LDO_H
#define QO_LDO_H

#include "lua/core/lobject.h"
#include "lua/core/lstate.h"
#include "lua/core/lzio.h"

// ensures that there are at least n free cells above the top
#define luaD_checkstack(L, n)                                                     \
  do {                                                                            \
    if ((reinterpret_cast<char*>(L->stack_last) - reinterpret_cast<char*>(L->top)) \
        <= static_cast<ptrdiff_t>((n) * sizeof(TObject)))                          \
      luaD_growstack(L, n);                                                        \
  } while (0)

#define incr_top(L) \
  { luaD_checkstack(L, 1); L->top++; }

#define savestack(L, p) (reinterpret_cast<char*>(p) - reinterpret_cast<char*>(L->stack))
#define restorestack(L, n) (reinterpret_cast<TObject*>(reinterpret_cast<char*>(L->stack) + (n)))

#define saveci(L, p) (reinterpret_cast<char*>(p) - reinterpret_cast<char*>(L->base_ci))
#define restoreci(L, n) (reinterpret_cast<CallInfo*>(reinterpret_cast<char*>(L->base_ci) + (n)))

// type of protected functions, to be ran by `runprotected'
typedef void (*Pfunc)(lua_State* L, void* ud);

int luaD_protectedparser(lua_State* L, ZIO* z, int bin);
// Counts compiling or chunk-loading work toward the count hook (lua_chargehook). The
// compiler holds strings and prototypes that nothing anchors yet, so no collection runs
// while the hook is called from there.
void luaD_chargeload(lua_State* L, int instructions);
void luaD_callhook(lua_State* L, int event, int line);
StkId luaD_precall(lua_State* L, StkId func);
void luaD_call(lua_State* L, StkId func, int nResults);
// The thread's C stack: each nested call runs the interpreter deeper on it, and so does
// native code that recurses by itself (the compiler, the pattern matcher). Where frames
// are small the count of nested calls (LUA_MAXCCALLS) ends a recursion first; where they
// are large the stack itself would run out first. Raises "C stack overflow" when less than
// LUAI_CSTACKRESERVE is left (an error handler goes on into its first half), LUA_ERRERR
// when not even half of it is.
void luaD_checkcstack(lua_State* L);
// True when less than LUAI_CSTACKRESERVE is left (a stack the thread was not given by the
// system, which cannot be measured, never is).
bool luaD_cstacklow();
int luaD_pcall(lua_State* L, Pfunc func, void* u, ptrdiff_t oldtop, ptrdiff_t ef);
void luaD_poscall(lua_State* L, int wanted, StkId firstResult);
void luaD_reallocCI(lua_State* L, int newsize);
void luaD_reallocstack(lua_State* L, int newsize);
void luaD_growstack(lua_State* L, int n);

// raises an error of the given status; never returns
[[noreturn]] void luaD_throw(lua_State* L, int errcode);
int luaD_rawrunprotected(lua_State* L, Pfunc f, void* ud);

// Precompiled chunks are read and written by a codec that lives outside the
// core; it installs itself here. Without one, loading a binary chunk fails
// with "precompiled chunks are not supported" and lua_dump returns 0.
typedef Proto* (*luaD_Undumper)(lua_State* L, ZIO* z, Mbuffer* buff);
typedef int (*luaD_Dumper)(lua_State* L, const Proto* f, lua_Chunkwriter w, void* data);
void luaD_setchunkcodec(luaD_Undumper undump, luaD_Dumper dump);
// writes a prototype through the registered codec; 0 when there is none
int luaD_dumpfunction(lua_State* L, const Proto* f, lua_Chunkwriter w, void* data);

#endif
