// Public interface of the script runtime.
//
// Errors raised inside the runtime unwind as C++ exceptions to the innermost
// protected call (lua_pcall, lua_cpcall, lua_resume, lua_load). Native
// functions (lua_CFunction) are ordinary C++ functions: when they call
// lua_error or any operation that raises, the exception passes through them,
// so their destructors run. Never catch(...) inside a native function
// without rethrowing.
#ifndef QO_LUA_H
#define QO_LUA_H

#include <cstdarg>
#include <cstddef>
#include <cstdint>

#define LUA_VERSION "Lua 5.0.2"

#define LUA_API extern

// option for multiple returns in lua_pcall and lua_call
#define LUA_MULTRET (-1)

// pseudo-indices
#define LUA_REGISTRYINDEX (-10000)
#define LUA_GLOBALSINDEX (-10001)
#define lua_upvalueindex(i) (LUA_GLOBALSINDEX - (i))
// Below this index: read-only access to registry[LUA_REGISTRYINTBASE - index].
#define LUA_REGISTRYINTBASE (-40000)
#define lua_registryintindex(n) (LUA_REGISTRYINTBASE - (n))

// error codes for lua_load and lua_pcall
#define LUA_ERRRUN 1
#define LUA_ERRFILE 2
#define LUA_ERRSYNTAX 3
#define LUA_ERRMEM 4
#define LUA_ERRERR 5

struct lua_State;
typedef struct lua_State lua_State;

typedef int (*lua_CFunction)(lua_State* L);

// 16-bit code unit of a wide string
typedef uint16_t lua_WChar;

// functions that read/write blocks when loading/dumping chunks
typedef const char* (*lua_Chunkreader)(lua_State* L, void* ud, size_t* sz);
typedef int (*lua_Chunkwriter)(lua_State* L, const void* p, size_t sz, void* ud);

// allocator: (userData, block, oldSize, newSize, reserved (always 0), allocKind);
// returns the new block or null; newSize 0 frees and returns null
typedef void* (*lua_Alloc)(void* ud, void* block, size_t oldSize, size_t newSize,
                           int reserved, int allocKind);

// basic types
#define LUA_TNONE (-1)
#define LUA_TNIL 0
#define LUA_TBOOLEAN 1
#define LUA_TLIGHTUSERDATA 2
#define LUA_TNUMBER 3
#define LUA_TSTRING 4
#define LUA_TTABLE 5
#define LUA_TFUNCTION 6
#define LUA_TUSERDATA 7
#define LUA_TTHREAD 8
#define LUA_TWSTRING 9

// minimum stack available to a native function
#define LUA_MINSTACK 20

typedef double lua_Number;

// state manipulation
LUA_API lua_State* lua_open(void);
LUA_API void lua_close(lua_State* L);
LUA_API lua_State* lua_newthread(lua_State* L);
LUA_API lua_CFunction lua_atpanic(lua_State* L, lua_CFunction panicf);

// basic stack manipulation
LUA_API int lua_gettop(lua_State* L);
LUA_API void lua_settop(lua_State* L, int idx);
LUA_API void lua_pushvalue(lua_State* L, int idx);
LUA_API void lua_remove(lua_State* L, int idx);
LUA_API void lua_insert(lua_State* L, int idx);
LUA_API void lua_replace(lua_State* L, int idx);
LUA_API int lua_checkstack(lua_State* L, int sz);
LUA_API void lua_xmove(lua_State* from, lua_State* to, int n);

// access functions (stack -> C)
LUA_API int lua_isnumber(lua_State* L, int idx);
LUA_API int lua_isstring(lua_State* L, int idx);
LUA_API int lua_iscfunction(lua_State* L, int idx);
LUA_API int lua_isuserdata(lua_State* L, int idx);
LUA_API int lua_type(lua_State* L, int idx);
LUA_API const char* lua_typename(lua_State* L, int tp);

LUA_API int lua_equal(lua_State* L, int idx1, int idx2);
LUA_API int lua_rawequal(lua_State* L, int idx1, int idx2);
LUA_API int lua_lessthan(lua_State* L, int idx1, int idx2);

LUA_API lua_Number lua_tonumber(lua_State* L, int idx);
LUA_API int lua_toboolean(lua_State* L, int idx);
LUA_API const char* lua_tostring(lua_State* L, int idx);
LUA_API const lua_WChar* lua_towstring(lua_State* L, int idx);
LUA_API uint32_t lua_strlen(lua_State* L, int idx);
LUA_API lua_CFunction lua_tocfunction(lua_State* L, int idx);
LUA_API void* lua_touserdata(lua_State* L, int idx);
LUA_API lua_State* lua_tothread(lua_State* L, int idx);
LUA_API const void* lua_topointer(lua_State* L, int idx);
// copies lua_tostring's text with its terminator into buffer; returns buffer
LUA_API char* lua_copystring(lua_State* L, int idx, char* buffer);

// push functions (C -> stack)
LUA_API void lua_pushnil(lua_State* L);
LUA_API void lua_pushnumber(lua_State* L, lua_Number n);
LUA_API void lua_pushlstring(lua_State* L, const char* s, size_t l);
// n copies of the l bytes at s as one string, made in place: each byte is copied once,
// a piece at a time charged to the count hook, and no partial result is left behind.
LUA_API void lua_pushrep(lua_State* L, const char* s, size_t l, size_t n);
LUA_API void lua_pushstring(lua_State* L, const char* s);
LUA_API void lua_pushlwstring(lua_State* L, const lua_WChar* s, uint32_t len);
LUA_API void lua_pushwstring(lua_State* L, const lua_WChar* s);
LUA_API const char* lua_pushvfstring(lua_State* L, const char* fmt, va_list argp);
LUA_API const char* lua_pushfstring(lua_State* L, const char* fmt, ...);
LUA_API void lua_pushcclosure(lua_State* L, lua_CFunction fn, int n);
LUA_API void lua_pushboolean(lua_State* L, int b);
LUA_API void lua_pushlightuserdata(lua_State* L, void* p);
// pushes the running thread; returns 1 when it is the main thread
LUA_API int lua_pushthread(lua_State* L);
// pushes a closure (upvalue 1: light userdata of f) that calls f
LUA_API void lua_pushfunctionpointer(lua_State* L, lua_CFunction f);

// get functions (Lua -> stack)
LUA_API void lua_gettable(lua_State* L, int idx);
LUA_API void lua_rawget(lua_State* L, int idx);
LUA_API void lua_rawgeti(lua_State* L, int idx, int n);
LUA_API void lua_newtable(lua_State* L);
LUA_API void* lua_newuserdata(lua_State* L, size_t sz);
// full userdata holding the pointer p itself (lua_touserdata returns p)
LUA_API void lua_boxpointer(lua_State* L, void* p);
LUA_API int lua_getmetatable(lua_State* L, int objindex);
LUA_API void lua_getfenv(lua_State* L, int idx);
// the per-type table of a type tag (1 to 10)
LUA_API void lua_pushtypetable(lua_State* L, int tag);
// element count of the table at idx ("n" field, else last array/number key)
// Counts its walk over the table toward the count hook.
LUA_API int lua_getn(lua_State* L, int idx);
// how many elements t[1], t[2], ... of the table at idx come before the first nil
LUA_API int lua_rawcount(lua_State* L, int idx);

// Names the runtime keeps interned and fixed, like the metamethod names, so
// the libraries look them up on every call without creating a string.
#define LUA_NAME_METATABLE 0  // "__metatable"
#define LUA_NAME_TOSTRING 1  // "__tostring"
#define LUA_NAME_FENV 2  // "__fenv"
#define LUA_NAME_N 3  // "n"
LUA_API void lua_pushfixedname(lua_State* L, int name);
// pushes field `name' (LUA_NAME_*) of the metatable of the value at objindex
// and returns 1; when there is no metatable or the field is nil, pushes
// nothing and returns 0
LUA_API int lua_getmetaname(lua_State* L, int objindex, int name);
// pushes the upvalues of the running native closure; returns their count
LUA_API int lua_pushupvalues(lua_State* L);

// set functions (stack -> Lua)
LUA_API void lua_settable(lua_State* L, int idx);
LUA_API void lua_rawset(lua_State* L, int idx);
LUA_API void lua_rawseti(lua_State* L, int idx, int n);
LUA_API int lua_setmetatable(lua_State* L, int objindex);
LUA_API int lua_setfenv(lua_State* L, int idx);
// pops the top; when it is a table it becomes the per-type table of tag
LUA_API void lua_settypetable(lua_State* L, int tag);

// `load' and `call' functions (load and run Lua code)
LUA_API void lua_call(lua_State* L, int nargs, int nresults);
LUA_API int lua_pcall(lua_State* L, int nargs, int nresults, int errfunc);
LUA_API int lua_cpcall(lua_State* L, lua_CFunction func, void* ud);
LUA_API int lua_load(lua_State* L, lua_Chunkreader reader, void* dt, const char* chunkname);
// as lua_load, reading the source as UTF-16 (little-endian) from the start
LUA_API int lua_wload(lua_State* L, lua_Chunkreader reader, void* dt, const char* chunkname);
LUA_API int lua_dump(lua_State* L, lua_Chunkwriter writer, void* data);
// Marks the script function on top (as loaded, with the functions it defines) as a chunk
// of the host's own: lua_getinfo's `host' is then 1 for it. No script can do this.
LUA_API void lua_markhost(lua_State* L);

// coroutine functions
LUA_API int lua_yield(lua_State* L, int nresults);
LUA_API int lua_resume(lua_State* L, int narg);

// garbage-collection functions (kilobytes)
LUA_API int lua_getgcthreshold(lua_State* L);
LUA_API int lua_getgccount(lua_State* L);
LUA_API void lua_setgcthreshold(lua_State* L, int newthreshold);
// A ceiling on the bytes the state holds (0: none). An allocation that would pass it
// fails before it is made, as a runtime error "not enough memory" at the line of the
// innermost script function; collections run before the count comes near it.
LUA_API void lua_setmemlimit(lua_State* L, size_t bytes);
LUA_API size_t lua_getmemlimit(lua_State* L);
// One ceiling over all states that have a ceiling of their own, together (0: none): an
// allocation of any of them that would take their sum past it fails as one past the
// state's own ceiling does, inside a protected call (the host's own calls outside one are
// not refused). A state counts there from the time it is given a ceiling until it is
// closed (or its ceiling is taken away). States without a ceiling never count. Each
// state may hold `floor' bytes whatever the others hold: room to start a script and to
// report its error, so the sum may pass the ceiling by the states' floors.
LUA_API void lua_setsharedmemlimit(size_t bytes, size_t floor);
LUA_API size_t lua_getsharedmemlimit(void);
// The bytes all states with a ceiling hold together (external bytes counted included).
LUA_API size_t lua_getsharedmemcount(void);
// Bytes the host keeps outside the state on a script's behalf (a compiled rule list),
// counted as the state's own: a positive delta that would pass the ceiling fails as an
// allocation would ("not enough memory" at the innermost script line) and counts nothing,
// so call it where a script error may be raised; a negative delta gives bytes back and
// never fails. The host gives back what it counted before it frees it (or the state).
LUA_API void lua_accountexternal(lua_State* L, ptrdiff_t delta);

// miscellaneous functions
LUA_API const char* lua_version(void);
LUA_API int lua_error(lua_State* L);
// lua_error without the error function of the protected call it unwinds to: for a host
// that stops code for a reason of its own, which is no error of the script's to handle.
LUA_API int lua_errorunhandled(lua_State* L);
LUA_API int lua_next(lua_State* L, int idx);
LUA_API void lua_concat(lua_State* L, int n);
LUA_API lua_Alloc lua_getallocator(lua_State* L, void** userData);

// process-wide settings picked up by lua_open / new threads
LUA_API void lua_setdefaultallocator(lua_Alloc f, void* userData);
LUA_API lua_Alloc lua_getdefaultallocator(void** userData);
LUA_API void lua_setdefaulttuning(int value);   // default 31
LUA_API void lua_setdefaulttuning2(int value);  // default 10
LUA_API void lua_setinitialbuffersize(size_t size);
typedef void (*lua_ThreadHook)(lua_State* L, lua_State* thread);
LUA_API void lua_setthreadhooks(lua_ThreadHook created, lua_ThreadHook freed);

// per-state and per-thread slots
typedef void (*lua_ExitFunction)(void);
LUA_API void lua_setpanicexit(lua_State* L, lua_ExitFunction f);
LUA_API lua_ExitFunction lua_getpanicexit(lua_State* L);
LUA_API int lua_gettuning(lua_State* L);
LUA_API void lua_setuserslot(lua_State* L, void* p);
LUA_API void* lua_getuserslot(lua_State* L);
LUA_API void lua_setthreadslot(lua_State* L, int v);
LUA_API int lua_getthreadslot(lua_State* L);

// collector mark hook: called during the mark phase with the collector state
struct lua_GCState;
typedef struct lua_GCState lua_GCState;
typedef void (*lua_GCMarkHook)(lua_GCState* st);
LUA_API void lua_setgcmarkhook(lua_State* L, lua_GCMarkHook hook);
LUA_API lua_State* lua_gcthread(lua_GCState* st);
// marks the value at idx of the thread's stack as reachable
LUA_API void lua_gcmarkvalue(lua_GCState* st, int idx);

// some useful macros
#define lua_unboxpointer(L, i) (lua_touserdata(L, i))

#define lua_pop(L, n) lua_settop(L, -(n)-1)

#define lua_register(L, n, f) (lua_pushstring(L, n), lua_pushcfunction(L, f), lua_settable(L, LUA_GLOBALSINDEX))

#define lua_pushcfunction(L, f) lua_pushcclosure(L, f, 0)

#define lua_isfunction(L, n) (lua_type(L, n) == LUA_TFUNCTION)
#define lua_istable(L, n) (lua_type(L, n) == LUA_TTABLE)
#define lua_islightuserdata(L, n) (lua_type(L, n) == LUA_TLIGHTUSERDATA)
#define lua_isnil(L, n) (lua_type(L, n) == LUA_TNIL)
#define lua_isboolean(L, n) (lua_type(L, n) == LUA_TBOOLEAN)
#define lua_iswstring(L, n) (lua_type(L, n) == LUA_TWSTRING)
#define lua_isnone(L, n) (lua_type(L, n) == LUA_TNONE)
#define lua_isnoneornil(L, n) (lua_type(L, n) <= 0)

#define lua_pushliteral(L, s) lua_pushlstring(L, "" s, (sizeof(s) / sizeof(char)) - 1)

#define lua_getregistry(L) lua_pushvalue(L, LUA_REGISTRYINDEX)
#define lua_setglobal(L, s) (lua_pushstring(L, s), lua_insert(L, -2), lua_settable(L, LUA_GLOBALSINDEX))
#define lua_getglobal(L, s) (lua_pushstring(L, s), lua_gettable(L, LUA_GLOBALSINDEX))

// compatibility with ref system (needs the auxiliary library)
#define LUA_NOREF (-2)
#define LUA_REFNIL (-1)
#define lua_ref(L, lock) ((lock) ? luaL_ref(L, LUA_REGISTRYINDEX) : (lua_pushstring(L, "unlocked references are obsolete"), lua_error(L), 0))
#define lua_unref(L, ref) luaL_unref(L, LUA_REGISTRYINDEX, (ref))
#define lua_getref(L, ref) lua_rawgeti(L, LUA_REGISTRYINDEX, ref)

// formats for Lua numbers
#define LUA_NUMBER_SCAN "%lf"
#define LUA_NUMBER_FMT "%.14g"

// ======================================================================
// Debug API
// ======================================================================

// event codes
#define LUA_HOOKCALL 0
#define LUA_HOOKRET 1
#define LUA_HOOKLINE 2
#define LUA_HOOKCOUNT 3
#define LUA_HOOKTAILRET 4

// event masks
#define LUA_MASKCALL (1 << LUA_HOOKCALL)
#define LUA_MASKRET (1 << LUA_HOOKRET)
#define LUA_MASKLINE (1 << LUA_HOOKLINE)
#define LUA_MASKCOUNT (1 << LUA_HOOKCOUNT)

// Room for a chunk's name in messages: a file's whole path; a chunk named by its own
// text shows at most LUA_TEXTIDSIZE bytes of it.
#define LUA_IDSIZE 512
#define LUA_TEXTIDSIZE 60

struct lua_Debug;
typedef struct lua_Debug lua_Debug;

typedef void (*lua_Hook)(lua_State* L, lua_Debug* ar);

LUA_API int lua_getstack(lua_State* L, int level, lua_Debug* ar);
LUA_API int lua_getinfo(lua_State* L, const char* what, lua_Debug* ar);
LUA_API const char* lua_getlocal(lua_State* L, const lua_Debug* ar, int n);
LUA_API const char* lua_setlocal(lua_State* L, const lua_Debug* ar, int n);
LUA_API const char* lua_getupvalue(lua_State* L, int funcindex, int n);
LUA_API const char* lua_setupvalue(lua_State* L, int funcindex, int n);

LUA_API int lua_sethook(lua_State* L, lua_Hook func, int mask, int count);
LUA_API lua_Hook lua_gethook(lua_State* L);
LUA_API int lua_gethookmask(lua_State* L);
LUA_API int lua_gethookcount(lua_State* L);
// Native work that can run long (a pattern match) counts `instructions` toward the count
// hook, so a limit kept through that hook stops it too.
LUA_API void lua_chargehook(lua_State* L, int instructions);
// The same for work over `bytes` bytes (copying, searching): long work charges a piece
// at a time, so the hook runs part way through it.
LUA_API void lua_chargebytes(lua_State* L, size_t bytes);
#define LUA_CHARGEPIECE (256 * 1024)  // bytes a long copy or search does between charges
// Native code that recurses by itself (a pattern match) calls this at each level: it
// raises "C stack overflow" when the thread's stack is nearly used up.
LUA_API void lua_checkcstack(lua_State* L);

struct lua_Debug {
  int event;
  const char* name;      // (n)
  const char* namewhat;  // (n) `global', `local', `field', `method'
  const char* what;      // (S) `Lua' function, `C' function, Lua `main'
  const char* source;    // (S)
  int currentline;       // (l)
  int nups;              // (u) number of upvalues
  int linedefined;       // (S)
  char short_src[LUA_IDSIZE];  // (S)
  int host;              // (S) 1 in a chunk of the host's own (lua_markhost)
  // private part
  int i_ci;  // active function
};

// auxiliary-library functions used by the ref macros above
int luaL_ref(lua_State* L, int t);
void luaL_unref(lua_State* L, int t, int ref);

#endif
