// Auxiliary library: argument checks, errors with a position, library
// registration, table sizes, references, string buffers (narrow and wide)
// and the load-and-run helpers.
#pragma once

#include <cstddef>

#include "lua/core/lua.h"
#include "lua/lib/lnumtext.h"

struct luaL_reg {
  const char* name;
  lua_CFunction func;
};

void luaL_openlib(lua_State* L, const char* libname, const luaL_reg* l, int nup);
int luaL_getmetafield(lua_State* L, int obj, const char* e);
int luaL_callmeta(lua_State* L, int obj, const char* e);
// luaL_callmeta for a name the runtime keeps interned (LUA_NAME_*)
int luaL_callmetaname(lua_State* L, int obj, int name);
int luaL_typerror(lua_State* L, int narg, const char* tname);
int luaL_argerror(lua_State* L, int numarg, const char* extramsg);
const char* luaL_checklstring(lua_State* L, int numArg, size_t* l);
const char* luaL_optlstring(lua_State* L, int numArg, const char* def, size_t* l);
lua_Number luaL_checknumber(lua_State* L, int numArg);
lua_Number luaL_optnumber(lua_State* L, int nArg, lua_Number def);
// Wide check: a wide string, or a number converted in place; else
// "wstring expected, got ...". len (units) may be null.
const lua_WChar* luaL_checklwstring(lua_State* L, int narg, uint32_t* len);

void luaL_checkstack(lua_State* L, int sz, const char* msg);
void luaL_checktype(lua_State* L, int narg, int t);
void luaL_checkany(lua_State* L, int narg);

int luaL_newmetatable(lua_State* L, const char* tname);
void luaL_getmetatable(lua_State* L, const char* tname);
void* luaL_checkudata(lua_State* L, int ud, const char* tname);

// "name:line: " of the function at level lvl (1: the one that called the running native),
// "" for a native; a level inside a chunk of the host's own (luaL_loadhostbuffer) names
// the script line that called into it.
void luaL_where(lua_State* L, int lvl);
int luaL_error(lua_State* L, const char* fmt, ...);

int luaL_findstring(const char* st, const char* const lst[]);

int luaL_ref(lua_State* L, int t);
void luaL_unref(lua_State* L, int t, int ref);

int luaL_getn(lua_State* L, int t);
void luaL_setn(lua_State* L, int t, int n);

int luaL_loadfile(lua_State* L, const char* filename);
// luaL_loadfile that also says whether the file was there (it opened, or its open
// failed with the source's reason): a search goes on only past files that are not.
int luaL_loadfoundfile(lua_State* L, const char* filename, bool* found);
int luaL_loadbuffer(lua_State* L, const char* buff, size_t sz, const char* name);
// Loads a chunk of the host's own, a wrapper that scripts call into: messages about a
// line of a function so loaded name the script line that called into it instead. A
// script's chunk of the same name is a script's like any other.
int luaL_loadhostbuffer(lua_State* L, const char* buff, size_t sz, const char* name);
// The innermost level of a script function not of such a chunk, across natives and pcalls
// (or, with none near, the innermost script function): the line a stop that fails every
// level names.
int luaL_scriptlevel(lua_State* L);
// Loads len UTF-16 units as wide source text.
int luaL_loadwbuffer(lua_State* L, const lua_WChar* text, uint32_t len, const char* name);

#define luaL_argcheck(L, cond, numarg, extramsg) \
  if (!(cond)) luaL_argerror(L, numarg, extramsg)
#define luaL_checkstring(L, n) (luaL_checklstring(L, (n), NULL))
#define luaL_optstring(L, n, d) (luaL_optlstring(L, (n), (d), NULL))
// Integers are 32-bit, as on the platform the scripts were written for.
#define luaL_checkint(L, n) (luaN_toint32(luaL_checknumber(L, n)))
#define luaL_checklong(L, n) (static_cast<long>(luaN_toint32(luaL_checknumber(L, n))))
#define luaL_optint(L, n, d) (luaN_toint32(luaL_optnumber(L, n, (lua_Number)(d))))
#define luaL_optlong(L, n, d) (static_cast<long>(luaN_toint32(luaL_optnumber(L, n, (lua_Number)(d)))))

// String buffer. A wide buffer holds 16-bit units (two bytes each) and its
// partial results are wide strings.
#define LUAL_BUFFERSIZE 512

struct luaL_Buffer {
  char* p;    // next free byte in buffer
  int lvl;    // partial results on the stack
  int wide;   // 0 narrow, 1 wide
  lua_State* L;
  char buffer[LUAL_BUFFERSIZE];
};

#define luaL_putchar(B, c)                                            \
  ((void)((B)->p < ((B)->buffer + LUAL_BUFFERSIZE) || luaL_prepbuffer(B)), \
   (*(B)->p++ = (char)(c)))
#define luaL_addsize(B, n) ((B)->p += (n))

void luaL_buffinit(lua_State* L, luaL_Buffer* B);
void luaL_wbuffinit(lua_State* L, luaL_Buffer* B);
char* luaL_prepbuffer(luaL_Buffer* B);
void luaL_addlstring(luaL_Buffer* B, const char* s, size_t l);
void luaL_addstring(luaL_Buffer* B, const char* s);
void luaL_addvalue(luaL_Buffer* B);
void luaL_addlwstring(luaL_Buffer* B, const lua_WChar* s, uint32_t len);
void luaL_addwstring(luaL_Buffer* B, const lua_WChar* s);
void luaL_pushresult(luaL_Buffer* B);

// Load and run: errors go to the global _ALERT when it is a function, else to
// standard error.
int lua_dofile(lua_State* L, const char* filename);
int lua_dostring(lua_State* L, const char* str);
int lua_dobuffer(lua_State* L, const char* buff, size_t sz, const char* n);
int lua_dowbuffer(lua_State* L, const lua_WChar* text, uint32_t len, const char* name);
int lua_dowstring(lua_State* L, const lua_WChar* text, const char* name);

// Where luaL_loadfile reads its bytes from: the engine's file API by default.
// A source opens a name in mode 1 (text) or 0 (binary) and returns null on
// failure; tests may replace it.
struct luaL_FileSource {
  void* (*open)(const char* name, int mode);
  int (*getc)(void* f);      // next byte, -1 at the end
  void (*ungetc)(void* f);   // step back over the last byte read
  int (*read)(void* f, unsigned char* buffer, int size);
  // Why reading f stopped short (closed under the reader, its bytes no longer its
  // own), or null while its reads only end. With f null: why the last open failed
  // although the file is there, or null when errno says.
  const char* (*failure)(void* f);
  void (*close)(void* f);
};
const luaL_FileSource* luaL_getfilesource();
void luaL_setfilesource(const luaL_FileSource* source);  // null restores the default
