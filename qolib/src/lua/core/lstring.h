// String table: interned narrow and wide strings, and userdata creation.
#ifndef QO_LSTRING_H
#define QO_LSTRING_H

#include <cstring>

#include "lua/core/lobject.h"

#define luaS_new(L, s) (luaS_newlstr(L, s, static_cast<uint32_t>(strlen(s))))
#define luaS_newliteral(L, s) (luaS_newlstr(L, "" s, (sizeof(s) / sizeof(char)) - 1))

// marks a string as never collected
void luaS_fix(TString* s);

void luaS_resize(lua_State* L, int newsize);
Udata* luaS_newudata(lua_State* L, size_t s);
// bytes allocated for a userdata object
size_t luaS_udatasize(const Udata* u);
void luaS_freeall(lua_State* L);
TString* luaS_newlstr(lua_State* L, const char* str, size_t l);
// A narrow string of l bytes to be filled in by the caller, outside the
// string table (and unknown to the collector) until luaS_intern; one left
// unfilled, because the filling was stopped, goes back by luaS_freeblank.
TString* luaS_newblank(lua_State* L, size_t l);
void luaS_freeblank(lua_State* L, TString* ts);
inline char* luaS_blankbytes(TString* ts) { return reinterpret_cast<char*>(ts + 1); }
// The interned string with the bytes of a blank one: the blank itself, now
// in the table, or an equal string already there (the blank is then freed).
TString* luaS_intern(lua_State* L, TString* ts);
TString* luaS_newlwstr(lua_State* L, const lua_WChar* str, size_t l);
// length of a zero-terminated wide string
size_t luaS_wstrlen(const lua_WChar* s);

#endif
