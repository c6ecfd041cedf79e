// Base and coroutine libraries.
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "lua/lib/lauxlib.h"
#include "lua/lib/lnumtext.h"
#include "lua/lib/lstatestring.h"
#include "lua/lib/lualib.h"
#include "lua/lib/lundump.h"

namespace {

// Implements the base library and the coroutine library as natives that work on the calling
// state's stack: arguments start at index 1, and the returned count says how many of the topmost
// values are results. luaopen_base registers them in the globals table and also sets up the state
// they share: the _LOADED table that require reads and fills, the weak table held as newproxy's
// upvalue, and the per-type tables in the registry. Several functions meet through global names at
// run time, as pairs does with next and print with tostring and towstring, so a script that
// replaces those globals changes their behaviour. Loops and copies whose length a script decides
// are charged to the state in several places.
constexpr const char* kPathName = "LUA_PATH";
constexpr const char* kPathDefault = "?;?.lua";
constexpr const char* kLoadedName = "_LOADED";
constexpr char kPathSep = ';';
constexpr char kPathMark = '?';
// A path component tried costs a file lookup: about this many instructions.
constexpr int kComponentCost = 64;

// "table: 0x..." and its siblings.
void base_pushaddress(lua_State* L, const char* kind, const void* p) {
  // The width of 8 is a minimum: 0x1a2b prints as 0x00001a2b, and a longer address keeps all its
  // digits.
  char buff[64];
  snprintf(buff, sizeof buff, "%s: 0x%08" PRIxPTR, kind, reinterpret_cast<uintptr_t>(p));
  lua_pushstring(L, buff);
}

// Appends the UTF-8 form of UTF-16 text (unpaired surrogates become U+FFFD).
void base_utf16to8(LuaStateString& out, const lua_WChar* s, uint32_t n) {
  for (uint32_t i = 0; i < n; i++) {
    uint32_t c = s[i];
    // The i + 1 < n test keeps a high surrogate at the very end from reading past the text; it
    // then falls to the next branch and becomes U+FFFD.
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < n && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
      // Each half carries ten bits. D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600,
      // written below as F0 9F 98 80. The extra i++ skips the low half just used.
      c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
      i++;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = 0xFFFD;
    }
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      // The lead byte holds the high bits and each following byte six more: U+00E9 becomes C3 A9.
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
}

// ---------------------------------------------------------------------------

int base_error(lua_State* L) {
  // The level has to be read before lua_settop drops it. A level of 0 or less, or a value that is
  // no string or number, leads to raising argument 1 unchanged.
  int level = luaL_optint(L, 2, 1);
  luaL_checkany(L, 1);
  lua_settop(L, 1);
  if (level > 0 && lua_isstring(L, 1)) {
    // The position prefix is narrow text: a wide message cannot take it.
    if (lua_type(L, 1) == LUA_TWSTRING) luaL_typerror(L, 1, "string");
    luaL_where(L, level);
    lua_pushvalue(L, 1);
    lua_concat(L, 2);
  }
  return lua_error(L);
}

// Returns whichever value ends up on top: nil without a metatable, the metatable itself, or the
// protecting field, which hides the real metatable from the script.
int base_getmetatable(lua_State* L) {
  luaL_checkany(L, 1);
  if (!lua_getmetatable(L, 1)) {
    lua_pushnil(L);
    return 1;
  }
  lua_getmetaname(L, 1, LUA_NAME_METATABLE);  // the protecting field, when there is one
  return 1;
}

int base_setmetatable(lua_State* L) {
  // A missing second argument has a type that is neither nil nor table, so setmetatable(t) is
  // refused; removing a metatable takes an explicit nil.
  int t = lua_type(L, 2);
  luaL_checktype(L, 1, LUA_TTABLE);
  luaL_argcheck(L, t == LUA_TNIL || t == LUA_TTABLE, 2, "nil or table expected");
  if (lua_getmetaname(L, 1, LUA_NAME_METATABLE)) luaL_error(L, "cannot change a protected metatable");
  // Dropping extra arguments puts the new metatable on top, where lua_setmetatable takes it, and
  // leaves the table of argument 1 as the result.
  lua_settop(L, 2);
  lua_setmetatable(L, 1);
  return 1;
}

// Pushes the function named by argument 1: a function, or a stack level.
void base_getfunc(lua_State* L) {
  if (lua_isfunction(L, 1)) {
    lua_pushvalue(L, 1);
    return;
  }
  lua_Debug ar;
  // Level 0 is the running native itself and 1, the default, is the function that called it.
  int level = luaL_optint(L, 1, 1);
  luaL_argcheck(L, level >= 0, 1, "level must be non-negative");
  if (lua_getstack(L, level, &ar) == 0) luaL_argerror(L, 1, "invalid level");
  lua_getinfo(L, "f", &ar);
  // A level lost to a tail call exists but has no function to give, so it gets its own message.
  if (lua_isnil(L, -1)) luaL_error(L, "no function environment for tail call at level %d", level);
}

// Pushes the environment of the function on top and its __fenv field;
// true when that field is set.
bool base_getfenvfield(lua_State* L) {
  // Two values are left above the function, the environment and then the field (nil when unset);
  // callers count on both when they pop.
  lua_getfenv(L, -1);
  lua_pushfixedname(L, LUA_NAME_FENV);
  lua_rawget(L, -2);
  return !lua_isnil(L, -1);
}

int base_getfenv(lua_State* L) {
  base_getfunc(L);
  // With no __fenv field the nil is popped and the environment is the result; otherwise the
  // field's value is returned in its place.
  if (!base_getfenvfield(L)) lua_pop(L, 1);
  return 1;
}

int base_setfenv(lua_State* L) {
  luaL_checktype(L, 2, LUA_TTABLE);
  base_getfunc(L);
  if (base_getfenvfield(L)) luaL_error(L, "`setfenv' cannot change a protected environment");
  // Drops the environment and the nil field, so the function is on top again and sits at -2 once
  // the new table is pushed.
  lua_pop(L, 2);
  lua_pushvalue(L, 2);
  // A level of 0 replaces the globals table of the running thread and leaves the function that was
  // looked up alone.
  if (lua_isnumber(L, 1) && lua_tonumber(L, 1) == 0) {
    lua_replace(L, LUA_GLOBALSINDEX);
  } else if (lua_setfenv(L, -2) == 0) {
    luaL_error(L, "`setfenv' cannot change environment of given function");
  }
  return 0;
}

int base_next(lua_State* L) {
  luaL_checktype(L, 1, LUA_TTABLE);
  // A missing key is filled in as nil, which starts the traversal. lua_next takes the key and
  // pushes the next key and value, or nothing at the end, where a single nil stops the loop.
  lua_settop(L, 2);
  if (lua_next(L, 1)) return 2;
  lua_pushnil(L);
  return 1;
}

int base_pairs(lua_State* L) {
  luaL_checktype(L, 1, LUA_TTABLE);
  // The iterator is looked up raw in the globals on each call, so a script's own next is the one
  // handed out.
  lua_pushliteral(L, "next");
  lua_rawget(L, LUA_GLOBALSINDEX);
  lua_pushvalue(L, 1);
  lua_pushnil(L);
  return 3;
}

// Serves both as the loop's set-up and as its iterator. ipairs(t) returns ipairs, t, 0; the loop
// then calls ipairs(t, 0), which returns 1 and t[1], and so on until an element is nil and no
// values are returned.
int base_ipairs(lua_State* L) {
  lua_Number i = lua_tonumber(L, 2);
  luaL_checktype(L, 1, LUA_TTABLE);
  // The index alone cannot tell the two uses apart, since a missing argument also reads as 0; only
  // the set-up call has no second argument at all.
  if (i == 0 && lua_isnone(L, 2)) {  // the loop's start: hand out ipairs itself
    lua_pushliteral(L, "ipairs");
    lua_rawget(L, LUA_GLOBALSINDEX);
    lua_pushvalue(L, 1);
    lua_pushnumber(L, 0);
    return 3;
  }
  i++;
  lua_pushnumber(L, i);
  lua_rawgeti(L, 1, luaN_toint32(i));
  return lua_isnil(L, -1) ? 0 : 2;
}

int base_print(lua_State* L) {
  int n = lua_gettop(L);
  // The two converters stay above the arguments for the whole loop, towstring at -2 and tostring
  // at -1. Each pass must leave the stack as it found it, or those indexes stop matching.
  lua_getglobal(L, "towstring");
  lua_getglobal(L, "tostring");
  LuaStateString line{LuaStateAllocator<char>(L)};  // held in the state's memory
  for (int i = 1; i <= n; i++) {
    bool wide = lua_type(L, i) == LUA_TWSTRING;
    lua_pushvalue(L, wide ? -2 : -1);
    lua_pushvalue(L, i);
    lua_call(L, 1, 1);
    if (i > 1) line += '\t';
    if (wide) {
      const lua_WChar* w = lua_towstring(L, -1);
      if (w == nullptr) return luaL_error(L, "`tostring' must return a string to `print'");
      base_utf16to8(line, w, lua_strlen(L, -1));
    } else {
      const char* s = lua_tostring(L, -1);
      if (s == nullptr) return luaL_error(L, "`tostring' must return a string to `print'");
      line.append(s, lua_strlen(L, -1));
    }
    lua_pop(L, 1);
  }
  // The line is written only after every argument has been converted, so an error in a converter
  // prints nothing of it.
  line += '\n';
  lua_chargebytes(L, line.size());
  // stdio's own buffering: line by line on a terminal, in blocks into a
  // pipe or a file (a flush per line costs a system call each)
  fwrite(line.data(), 1, line.size(), stdout);
  return 0;
}

int base_tonumber(lua_State* L) {
  int base = luaL_optint(L, 2, 10);
  if (lua_type(L, 1) == LUA_TSTRING || lua_type(L, 1) == LUA_TWSTRING)
    lua_chargebytes(L, lua_strlen(L, 1));  // the conversion reads the whole text
  // Base 10 takes whatever lua_isnumber accepts, numbers included; other bases parse text digit by
  // digit into an unsigned integer. Text that does not convert gives nil, not an error.
  if (base == 10) {
    luaL_checkany(L, 1);
    if (lua_isnumber(L, 1)) {
      lua_pushnumber(L, lua_tonumber(L, 1));
      return 1;
    }
  } else {
    const char* s1;
    char narrow[100];
    if (lua_type(L, 1) == LUA_TWSTRING) {
      uint32_t len = lua_strlen(L, 1);
      const lua_WChar* w = lua_towstring(L, 1);
      // The array needs room for the ending zero, so 99 units are the most that are parsed.
      if (len >= sizeof narrow) s1 = nullptr;  // too long to be a number
      else {
        for (uint32_t k = 0; k < len; k++) narrow[k] = static_cast<char>(w[k] & 0xFF);
        narrow[len] = '\0';
        s1 = narrow;
      }
    } else {
      s1 = luaL_checkstring(L, 1);
    }
    // Checked even when s1 is null, so a bad base raises an error and does not pass for text that
    // failed to convert.
    luaL_argcheck(L, 2 <= base && base <= 36, 2, "base out of range");
    unsigned int n;
    const char* s2;
    if (s1 && luaN_str2ul(s1, base, &n, &s2)) {
      while (luaN_isspace(static_cast<unsigned char>(*s2))) s2++;
      // Only spaces may follow the digits: "ff " in base 16 gives 255, while "ff!" gives nil.
      if (*s2 == '\0') {
        lua_pushnumber(L, n);
        return 1;
      }
    }
  }
  lua_pushnil(L);
  return 1;
}

int base_tostring(lua_State* L) {
  luaL_checkany(L, 1);
  // A metatable's handler wins over the cases below for every type, and its result is returned
  // without a check here; print does its own check for a string.
  if (luaL_callmetaname(L, 1, LUA_NAME_TOSTRING)) return 1;
  switch (lua_type(L, 1)) {
    case LUA_TNUMBER:
      lua_pushstring(L, lua_tostring(L, 1));
      break;
    case LUA_TSTRING:
      lua_pushvalue(L, 1);
      break;
    case LUA_TBOOLEAN:
      lua_pushstring(L, lua_toboolean(L, 1) ? "true" : "false");
      break;
    case LUA_TNIL:
      lua_pushliteral(L, "nil");
      break;
    case LUA_TTABLE:
      base_pushaddress(L, "table", lua_topointer(L, 1));
      break;
    case LUA_TFUNCTION:
      base_pushaddress(L, "function", lua_topointer(L, 1));
      break;
    case LUA_TUSERDATA:
    case LUA_TLIGHTUSERDATA:
      base_pushaddress(L, "userdata", lua_touserdata(L, 1));
      break;
    case LUA_TTHREAD:
      base_pushaddress(L, "thread", lua_tothread(L, 1));
      break;
    case LUA_TWSTRING: {
      // The low byte of every unit.
      uint32_t len = lua_strlen(L, 1);
      const lua_WChar* w = lua_towstring(L, 1);
      lua_chargebytes(L, len);
      LuaStateString s(len, '\0', LuaStateAllocator<char>(L));
      for (uint32_t i = 0; i < len; i++) s[i] = static_cast<char>(w[i] & 0xFF);
      lua_pushlstring(L, s.data(), s.size());
      break;
    }
  }
  return 1;
}

// Pushes the wide form of narrow text whose bytes are all ASCII.
void base_pushwidened(lua_State* L, const char* s, size_t len) {
  std::basic_string<lua_WChar> w(len, 0);
  for (size_t i = 0; i < len; i++) w[i] = static_cast<unsigned char>(s[i]);
  lua_pushlwstring(L, w.data(), static_cast<uint32_t>(len));
}

// Unlike base_tostring this asks no metatable handler.
int base_towstring(lua_State* L) {
  switch (lua_type(L, 1)) {
    case LUA_TNIL:
      base_pushwidened(L, "nil", 3);
      break;
    case LUA_TNUMBER:
      // Converting a copy leaves the caller's argument a number.
      lua_pushvalue(L, 1);
      lua_towstring(L, -1);  // converts the copy in place
      break;
    case LUA_TSTRING: {
      // Each byte becomes one unit by sign extension.
      size_t len = lua_strlen(L, 1);
      // Byte 0xE9 becomes unit 0xFFE9. base_tostring keeps the low byte of each unit, so it turns
      // the text back into the same bytes.
      const char* s = lua_tostring(L, 1);
      lua_chargebytes(L, len);
      std::vector<lua_WChar, LuaStateAllocator<lua_WChar>> w(len, 0, LuaStateAllocator<lua_WChar>(L));
      for (size_t i = 0; i < len; i++)
        w[i] = static_cast<lua_WChar>(static_cast<int16_t>(static_cast<signed char>(s[i])));
      lua_pushlwstring(L, w.data(), static_cast<uint32_t>(len));
      break;
    }
    case LUA_TTABLE:
    case LUA_TFUNCTION:
    case LUA_TUSERDATA:
    case LUA_TTHREAD: {
      static const char* const kinds[] = {"table", "function", "userdata", "thread"};
      int t = lua_type(L, 1);
      const char* kind = t == LUA_TTABLE      ? kinds[0]
                         : t == LUA_TFUNCTION ? kinds[1]
                         : t == LUA_TUSERDATA ? kinds[2]
                                              : kinds[3];
      // Userdata uses the same pointer as base_tostring, so both forms show the same address.
      const void* p = t == LUA_TUSERDATA ? lua_touserdata(L, 1) : lua_topointer(L, 1);
      base_pushaddress(L, kind, p);
      // The narrow text stays on the stack below the wide one; only the top value is returned.
      base_pushwidened(L, lua_tostring(L, -1), lua_strlen(L, -1));
      break;
    }
    case LUA_TWSTRING:
      lua_pushvalue(L, 1);
      break;
    // Booleans, light userdata and a missing argument all end up here and raise an error.
    default:
      luaL_argerror(L, 1, "value expected");
  }
  return 1;
}

int base_type(lua_State* L) {
  luaL_checkany(L, 1);
  lua_pushstring(L, lua_typename(L, lua_type(L, 1)));
  return 1;
}

int base_assert(lua_State* L) {
  luaL_checkany(L, 1);
  // The message is read only on failure, so a second argument of any type passes when the first is
  // true. It goes through "%s" so that percent signs in it are not taken as a format.
  if (!lua_toboolean(L, 1)) return luaL_error(L, "%s", luaL_optstring(L, 2, "assertion failed!"));
  // On success every argument is handed back, not just the first.
  return lua_gettop(L);
}

int base_unpack(lua_State* L) {
  luaL_checktype(L, 1, LUA_TTABLE);
  int n = luaL_getn(L, 1);
  // Room for all n values is reserved before the first push. Holes in the table come out as nil,
  // so the number of results is n regardless.
  luaL_checkstack(L, n, "table too big to unpack");
  for (int i = 1; i <= n; i++) lua_rawgeti(L, 1, i);
  return n;
}

int base_rawequal(lua_State* L) {
  luaL_checkany(L, 1);
  luaL_checkany(L, 2);
  lua_pushboolean(L, lua_rawequal(L, 1, 2));
  return 1;
}

int base_rawget(lua_State* L) {
  luaL_checktype(L, 1, LUA_TTABLE);
  luaL_checkany(L, 2);
  lua_rawget(L, 1);
  return 1;
}

// Storing takes the key and value off the stack, so with three arguments the table is left on top
// as the result.
int base_rawset(lua_State* L) {
  luaL_checktype(L, 1, LUA_TTABLE);
  luaL_checkany(L, 2);
  luaL_checkany(L, 3);
  lua_rawset(L, 1);
  return 1;
}

int base_pcall(lua_State* L) {
  luaL_checkany(L, 1);
  // The function and its arguments are replaced by its results, or by one error value. The status
  // boolean then goes in at index 1, so the whole stack is what is returned.
  int status = lua_pcall(L, lua_gettop(L) - 1, LUA_MULTRET, 0);
  lua_pushboolean(L, status == 0);
  lua_insert(L, 1);
  return lua_gettop(L);
}

int base_xpcall(lua_State* L) {
  luaL_checkany(L, 2);
  // The function is called without arguments, so anything after the handler is dropped.
  lua_settop(L, 2);
  lua_insert(L, 1);  // the error handler goes below the function
  int status = lua_pcall(L, 0, LUA_MULTRET, 1);
  lua_pushboolean(L, status == 0);
  // Overwrites the handler at index 1, which puts the status in front of the results or the error
  // value.
  lua_replace(L, 1);
  return lua_gettop(L);
}

int base_collectgarbage(lua_State* L) {
  // A collection walks every object the state holds: charged by the bytes it held.
  const size_t held = static_cast<size_t>(lua_getgccount(L)) << 10;
  // The size above has to be read before this call, as a collection it sets off lowers the count.
  lua_setgcthreshold(L, luaL_optint(L, 1, 0));
  lua_chargebytes(L, held);
  return 0;
}

int base_gcinfo(lua_State* L) {
  lua_pushnumber(L, lua_getgccount(L));
  lua_pushnumber(L, lua_getgcthreshold(L));
  return 2;
}

// Turns the outcome of a load into script results: the function alone, or nil followed by the
// message the loader left on top.
int base_loadresult(lua_State* L, int status) {
  if (status == 0) return 1;
  lua_pushnil(L);
  lua_insert(L, -2);
  return 2;
}

int base_loadfile(lua_State* L) {
  // There is no standard input to read from: a name is required.
  const char* fname = luaL_checkstring(L, 1);
  return base_loadresult(L, luaL_loadfile(L, fname));
}

int base_dofile(lua_State* L) {
  const char* fname = luaL_checkstring(L, 1);
  // The height before loading marks where the results begin: the loaded function is pushed just
  // above it and the call replaces it with the results.
  int n = lua_gettop(L);
  if (luaL_loadfile(L, fname) != 0) lua_error(L);
  lua_call(L, 0, LUA_MULTRET);
  return lua_gettop(L) - n;
}

int base_loadstring(lua_State* L) {
  size_t l;
  const char* s = luaL_checklstring(L, 1, &l);
  // Without a second argument the text itself is the name, which the pointer comparison below
  // detects to reuse the known length.
  const char* chunkname = luaL_optstring(L, 2, s);
  // The chunk's name is made into a string on every load, read whole even where the text
  // fails at its first token.
  lua_chargebytes(L, chunkname == s ? l : strlen(chunkname));
  return base_loadresult(L, luaL_loadbuffer(L, s, l, chunkname));
}

// Pushes the search path: the global LUA_PATH, the environment variable, or
// the default.
void base_pushpath(lua_State* L) {
  // A global that is neither a string nor a number is ignored and the environment variable is
  // tried next.
  lua_getglobal(L, kPathName);
  if (lua_tostring(L, -1)) return;
  lua_pop(L, 1);
  const char* env = getenv(kPathName);
  lua_pushstring(L, env ? env : kPathDefault);
}

// Keeps fixed stack slots: 1 the package name, 2 the _LOADED table, 3 the path. The search goes
// through the path's components until one loads or a file that exists fails; then the chunk runs
// and its result is recorded and returned.
int base_require(lua_State* L) {
  luaL_checkstring(L, 1);
  lua_settop(L, 1);
  lua_getglobal(L, kLoadedName);  // 2
  if (!lua_istable(L, 2)) return luaL_error(L, "`%s' is not a table", kLoadedName);
  base_pushpath(L);  // 3
  lua_pushvalue(L, 1);
  lua_rawget(L, 2);
  // The recorded value itself is returned. A package recorded as false does not count as loaded
  // and is searched for again.
  if (lua_toboolean(L, -1)) return 1;  // already loaded
  lua_pop(L, 1);
  // The path is script data: held in the state's memory, and every component tried
  // (a file looked up) is charged.
  const LuaStateString path(lua_tostring(L, 3), lua_strlen(L, 3), LuaStateAllocator<char>(L));
  // Starting from "file not found" lets the loop begin, and lets an empty path end in the
  // not-found error below.
  int status = LUA_ERRFILE;
  bool found = false;  // a file that is there but failed ends the search
  size_t pos = 0;
  while (status == LUA_ERRFILE && !found && pos < path.size()) {
    lua_chargehook(L, kComponentCost);
    // Removes the file name and message of the previous attempt.
    lua_settop(L, 3);
    if (path[pos] == kPathSep) pos++;
    size_t end = path.find(kPathSep, pos);
    if (end == LuaStateString::npos) end = path.size();
    lua_chargebytes(L, end - pos);
    // Compose the file name: every mark becomes the package name.
    int n = 1;
    // For package foo and path "?;?.lua", the first component spans 0 to 1 and gives "" + "foo" +
    // "", then the second spans 2 to 7 and gives "" + "foo" + ".lua". n counts the pieces to join:
    // one tail plus two for each mark.
    size_t from = pos, mark;
    // A mark in a later component, or none at all (npos), is not below end, so either one stops
    // the loop.
    while ((mark = path.find(kPathMark, from)) < end) {
      luaL_checkstack(L, 3, "too many marks in a path component");
      lua_pushlstring(L, path.data() + from, mark - from);
      lua_pushvalue(L, 1);
      from = mark + 1;
      n += 2;
    }
    lua_pushlstring(L, path.data() + from, strnlen(path.data() + from, end - from));
    // Leaves pos on the separator, which the next pass steps over, or at the path's end, which
    // finishes the search.
    pos = end;
    lua_concat(L, n);
    status = luaL_loadfoundfile(L, lua_tostring(L, -1), &found);
  }
  if (status == 0) {
    // The previous _REQUIREDNAME waits on the stack below the function while the chunk runs, so a
    // nested require gives the outer package its name back.
    lua_getglobal(L, "_REQUIREDNAME");
    lua_insert(L, -2);
    lua_pushvalue(L, 1);
    lua_setglobal(L, "_REQUIREDNAME");
    lua_call(L, 0, 1);
    lua_insert(L, -2);
    lua_setglobal(L, "_REQUIREDNAME");  // back to the previous name
    // A chunk that returns nothing is recorded as true; storing nil would leave no entry and the
    // package would run again next time.
    if (lua_isnil(L, -1)) {
      lua_pushboolean(L, 1);
      lua_replace(L, -2);
    }
    lua_pushvalue(L, 1);
    lua_pushvalue(L, -2);
    lua_rawset(L, 2);
    return 1;
  }
  if (status == LUA_ERRFILE && !found)
    return luaL_error(L, "could not load package `%s' from path `%s'", lua_tostring(L, 1),
                      path.c_str());
  // Reached when a file was there but could not be read or compiled; its message is on top of the
  // stack.
  const char* msg = lua_tostring(L, -1);
  return luaL_error(L, "error loading package `%s' (%s)", lua_tostring(L, 1),
                    msg ? msg : "?");
}

// Argument 1 picks the metatable: false or nil gives a bare proxy, true a new metatable, and
// another proxy shares its own. Upvalue 1 is the table whose keys are the metatables made here.
int base_newproxy(lua_State* L) {
  lua_settop(L, 1);
  lua_newuserdata(L, 0);
  if (lua_toboolean(L, 1) == 0) return 1;
  if (lua_isboolean(L, 1)) {
    lua_newtable(L);
    lua_pushvalue(L, -1);
    lua_pushboolean(L, 1);
    lua_rawset(L, lua_upvalueindex(1));  // remember it as a proxy metatable
  } else {
    bool valid = false;
    // Only a metatable recorded in the upvalue is accepted, so a script cannot borrow that of some
    // other userdata. The lookup consumes the metatable, hence the second lua_getmetatable below.
    if (lua_type(L, 1) == LUA_TUSERDATA && lua_getmetatable(L, 1)) {
      lua_rawget(L, lua_upvalueindex(1));
      valid = lua_toboolean(L, -1);
      lua_pop(L, 1);
    }
    luaL_argcheck(L, valid, 1, "boolean or proxy expected");
    lua_getmetatable(L, 1);
  }
  lua_setmetatable(L, 2);
  return 1;
}

// ---------------------------------------------------------------------------
// coroutines

int coro_auxresume(lua_State* L, lua_State* co, int narg) {
  // Each stack must be given room before lua_xmove pushes onto it: co's for the arguments here,
  // L's for the results later.
  if (!lua_checkstack(co, narg)) luaL_error(L, "too many arguments to resume");
  lua_xmove(L, co, narg);
  int status = lua_resume(co, narg);
  if (status == 0) {
    int nres = lua_gettop(co);
    if (!lua_checkstack(L, nres)) luaL_error(L, "too many results to resume");
    lua_xmove(co, L, nres);
    return nres;
  }
  lua_xmove(co, L, 1);  // the error value
  return -1;
}

int coro_resume(lua_State* L) {
  lua_State* co = lua_tothread(L, 1);
  luaL_argcheck(L, co, 1, "coroutine expected");
  int r = coro_auxresume(L, co, lua_gettop(L) - 1);
  if (r < 0) {
    lua_pushboolean(L, 0);
    lua_insert(L, -2);
    return 2;
  }
  lua_pushboolean(L, 1);
  // Puts true below the r results: with r = 2 it goes to -3, and three values are returned.
  lua_insert(L, -(r + 1));
  return r + 1;
}

// The function coro_wrap hands out: it resumes the thread in its upvalue, and passes errors on as
// errors where coro_resume returns false and the message.
int coro_auxwrap(lua_State* L) {
  lua_State* co = lua_tothread(L, lua_upvalueindex(1));
  int r = coro_auxresume(L, co, lua_gettop(L));
  if (r < 0) {
    int t = lua_type(L, -1);
    // Tables, wide strings and other error values are raised unchanged, since the narrow position
    // cannot be joined to them.
    if (t == LUA_TSTRING || t == LUA_TNUMBER) {  // add the position to narrow text
      luaL_where(L, 1);
      lua_insert(L, -2);
      lua_concat(L, 2);
    }
    lua_error(L);
  }
  return r;
}

// The function is copied and the copy moved to the new thread, where it waits for the first
// resume; the thread itself stays on top of L as the result.
int coro_create(lua_State* L) {
  luaL_argcheck(L, lua_isfunction(L, 1) && !lua_iscfunction(L, 1), 1, "Lua function expected");
  lua_State* nl = lua_newthread(L);
  lua_pushvalue(L, 1);
  lua_xmove(L, nl, 1);
  return 1;
}

int coro_wrap(lua_State* L) {
  // Leaves the new thread on top, which the closure takes as its upvalue.
  coro_create(L);
  lua_pushcclosure(L, coro_auxwrap, 1);
  return 1;
}

int coro_yield(lua_State* L) { return lua_yield(L, lua_gettop(L)); }

int coro_status(lua_State* L) {
  lua_State* co = lua_tothread(L, 1);
  luaL_argcheck(L, co, 1, "coroutine expected");
  if (L == co) {
    lua_pushliteral(L, "running");
  } else {
    lua_Debug ar;
    // A coroutine not yet started has no active call either, but its function is still on its
    // stack, so it counts as suspended; only one with both gone is dead.
    if (lua_getstack(co, 0, &ar) == 0 && lua_gettop(co) == 0)
      lua_pushliteral(L, "dead");
    else
      lua_pushliteral(L, "suspended");
  }
  return 1;
}

// The null pair ends the list. pairs, ipairs and print find next, ipairs, tostring and towstring
// by these names, so renaming an entry means changing those lookups too. newproxy is registered
// separately because it needs an upvalue.
const luaL_reg kBaseFuncs[] = {
    {"error", base_error},
    {"getmetatable", base_getmetatable},
    {"setmetatable", base_setmetatable},
    {"getfenv", base_getfenv},
    {"setfenv", base_setfenv},
    {"next", base_next},
    {"ipairs", base_ipairs},
    {"pairs", base_pairs},
    {"print", base_print},
    {"tonumber", base_tonumber},
    {"tostring", base_tostring},
    {"towstring", base_towstring},
    {"type", base_type},
    {"assert", base_assert},
    {"unpack", base_unpack},
    {"rawequal", base_rawequal},
    {"rawget", base_rawget},
    {"rawset", base_rawset},
    {"pcall", base_pcall},
    {"xpcall", base_xpcall},
    {"collectgarbage", base_collectgarbage},
    {"gcinfo", base_gcinfo},
    {"loadfile", base_loadfile},
    {"dofile", base_dofile},
    {"loadstring", base_loadstring},
    {"require", base_require},
    {nullptr, nullptr},
};

const luaL_reg kCoFuncs[] = {
    {"create", coro_create}, {"wrap", coro_wrap},     {"resume", coro_resume},
    {"yield", coro_yield},   {"status", coro_status}, {nullptr, nullptr},
};

// Registry names of the per-type tables, by tag from 1.
const char* const kTypeTableNames[] = {"_boolean", "_lightuserdata", "_number",
                                       "_string",  "_table",         "_function",
                                       "_userdata", "_thread",       "_wstring"};

}  // namespace

int luaopen_base(lua_State* L) {
  luaU_install();
  lua_pushvalue(L, LUA_GLOBALSINDEX);
  // With no library name the functions go into the table on top, here the globals, which stays
  // there for the fields set next.
  luaL_openlib(L, nullptr, kBaseFuncs, 0);
  lua_pushliteral(L, "_G");
  lua_pushvalue(L, -2);
  lua_rawset(L, -3);
  lua_pushliteral(L, "_VERSION");
  lua_pushliteral(L, LUA_VERSION);
  lua_rawset(L, -3);
  // newproxy keeps its valid metatables in a weak-keyed table.
  lua_pushliteral(L, "newproxy");
  lua_newtable(L);
  // The table becomes its own metatable, so the __mode field stored in it makes its own keys weak
  // and an unused proxy metatable can be collected.
  lua_pushvalue(L, -1);
  lua_setmetatable(L, -2);
  lua_pushliteral(L, "__mode");
  lua_pushliteral(L, "k");
  lua_rawset(L, -3);
  lua_pushcclosure(L, base_newproxy, 1);
  lua_rawset(L, -3);
  lua_pop(L, 1);
  luaL_openlib(L, LUA_COLIBNAME, kCoFuncs, 0);
  lua_pop(L, 1);
  // require raises an error unless this global is a table.
  lua_newtable(L);
  lua_setglobal(L, kLoadedName);
  // Tags start at 1 and the names at index 0, so kTypeTableNames must keep the order of the tags
  // and have an entry for each one up to LUA_TWSTRING.
  for (int tag = 1; tag <= LUA_TWSTRING; tag++) {
    lua_pushstring(L, kTypeTableNames[tag - 1]);
    lua_pushtypetable(L, tag);
    lua_rawset(L, LUA_REGISTRYINDEX);
  }
  return 0;
}
