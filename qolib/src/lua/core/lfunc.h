// Closures, upvalues and prototypes.
#ifndef QO_LFUNC_H
#define QO_LFUNC_H

#include "lua/core/lobject.h"

// Declares the closure, upvalue and prototype functions, with size macros that allocation and
// freeing share so their byte counts agree.
#define sizeCclosure(n) (sizeof(CClosure) + sizeof(TObject) * ((n) - 1))
// Counts pointers, not values: three upvalues add two pointers to the struct size.
#define sizeLclosure(n) (sizeof(LClosure) + sizeof(TObject*) * ((n) - 1))

Proto* luaF_newproto(lua_State* L);
Closure* luaF_newCclosure(lua_State* L, int nelems);
Closure* luaF_newLclosure(lua_State* L, int nelems, TObject* e);
UpVal* luaF_findupval(lua_State* L, StkId level);
void luaF_close(lua_State* L, StkId level);
void luaF_freeproto(lua_State* L, Proto* f);
void luaF_freeclosure(lua_State* L, Closure* c);
const char* luaF_getlocalname(const Proto* func, int local_number, int pc);

#endif
