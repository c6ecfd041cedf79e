// Debug information, runtime error messages and the code checker.
#ifndef QO_LDEBUG_H
#define QO_LDEBUG_H

#include "lua/core/lstate.h"

#define pcRel(pc, p) (static_cast<int>((pc) - (p)->code) - 1)
#define getline_(f, pc) (((f)->lineinfo) ? (f)->lineinfo[pc] : 0)
#define resethookcount(L) (L->hookcount = L->basehookcount)

// Copying or comparing this many bytes costs about one instruction.
constexpr size_t kCopiedBytesPerInstruction = 64;

// Work a core operation does in proportion to a string's or a table's length (reading a
// numeral, ordering two strings, skipping empty slots, rehashing) counts toward the count
// hook. The hook runs at the next instruction or charge, not here: the operation's
// callers hold stack slots that a hook could move.
inline void luaG_chargelater(lua_State* L, size_t instructions) {
  if (!(L->hookmask & LUA_MASKCOUNT) || !L->allowhook || L->hookcount <= 1) return;
  L->hookcount = static_cast<size_t>(L->hookcount) > instructions ? L->hookcount - static_cast<int>(instructions) : 1;
}

void luaG_inithooks(lua_State* L);
[[noreturn]] void luaG_typeerror(lua_State* L, const TObject* o, const char* opname);
[[noreturn]] void luaG_concaterror(lua_State* L, StkId p1, StkId p2);
[[noreturn]] void luaG_aritherror(lua_State* L, const TObject* p1, const TObject* p2);
[[noreturn]] void luaG_ordererror(lua_State* L, const TObject* p1, const TObject* p2);
// formats the message, prefixed with "chunk:line: " inside a script function
[[noreturn]] void luaG_runerror(lua_State* L, const char* fmt, ...);
[[noreturn]] void luaG_errormsg(lua_State* L);
// the state's memory ceiling reached: "chunk:line: not enough memory" at the innermost
// script function, raised without running the error function (an allocation can fail
// where no script code may run)
[[noreturn]] void luaG_memlimiterror(lua_State* L);
// verifies a prototype's code (used before running loaded binary chunks)
int luaG_checkcode(const Proto* pt);

#endif
