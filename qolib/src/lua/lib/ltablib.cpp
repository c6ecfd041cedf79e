// Table library.
#include "lua/lib/lauxlib.h"
#include "lua/lib/lstatestring.h"
#include "lua/lib/lualib.h"

#include <algorithm>
#include <climits>
#include <vector>

namespace {

int tab_foreachi(lua_State* L) {
  luaL_checktype(L, 1, LUA_TTABLE);
  luaL_checktype(L, 2, LUA_TFUNCTION);
  int n = luaL_getn(L, 1);
  for (int i = 1; i <= n; i++) {
    lua_chargehook(L, 1);  // a native callback runs no instructions of its own
    lua_pushvalue(L, 2);
    lua_pushnumber(L, i);
    lua_rawgeti(L, 1, i);
    lua_call(L, 2, 1);
    if (!lua_isnil(L, -1)) return 1;
    lua_pop(L, 1);
  }
  return 0;
}

int tab_foreach(lua_State* L) {
  luaL_checktype(L, 1, LUA_TTABLE);
  luaL_checktype(L, 2, LUA_TFUNCTION);
  lua_pushnil(L);
  while (lua_next(L, 1)) {
    lua_chargehook(L, 1);  // a native callback runs no instructions of its own
    lua_pushvalue(L, 2);
    lua_pushvalue(L, -3);  // key
    lua_pushvalue(L, -3);  // value
    lua_call(L, 2, 1);
    if (!lua_isnil(L, -1)) return 1;
    lua_pop(L, 2);  // result and value; the key stays for lua_next
  }
  return 0;
}

int tab_getn(lua_State* L) {
  luaL_checktype(L, 1, LUA_TTABLE);
  lua_pushnumber(L, luaL_getn(L, 1));
  return 1;
}

int tab_setn(lua_State* L) {
  luaL_checktype(L, 1, LUA_TTABLE);
  luaL_setn(L, 1, luaL_checkint(L, 2));
  return 0;
}

// A declared size (table.setn) may exceed the slots a table holds, so a long shift walks
// only the keys present: its cost stays bounded by the table, not by the declared size.
constexpr long long kDenseShift = 1024;

// Keys present, held in the state's memory.
using KeyList = std::vector<long long, LuaStateAllocator<long long>>;

// The integer keys holding a value in [lo, hi], ascending. The walk crosses the whole
// table, which may be far larger than the range: it is charged a key at a time.
KeyList tab_presentkeys(lua_State* L, long long lo, long long hi) {
  KeyList keys{LuaStateAllocator<long long>(L)};
  lua_pushnil(L);
  while (lua_next(L, 1)) {
    lua_chargehook(L, 1);
    lua_pop(L, 1);
    if (lua_type(L, -1) == LUA_TNUMBER) {
      lua_Number k = lua_tonumber(L, -1);
      if (k >= static_cast<lua_Number>(lo) && k <= static_cast<lua_Number>(hi) &&
          k == static_cast<lua_Number>(static_cast<long long>(k)))
        keys.push_back(static_cast<long long>(k));
    }
  }
  std::sort(keys.begin(), keys.end());
  return keys;
}

bool tab_haskey(const KeyList& keys, long long k) {
  return std::binary_search(keys.begin(), keys.end(), k);
}

// A shift moves up to one element per slot, each about an instruction's work.
void tab_chargeshift(lua_State* L, long long lo, long long hi) {
  lua_chargehook(L, static_cast<int>(std::min<long long>(hi - lo + 1, INT_MAX)));
}

// t[k + 1] = t[k] for k from hi down to lo.
void tab_shiftup(lua_State* L, long long lo, long long hi) {
  if (hi < lo) return;
  tab_chargeshift(L, lo, hi);
  if (hi - lo < kDenseShift) {
    for (long long k = hi; k >= lo; k--) {
      lua_rawgeti(L, 1, static_cast<int>(k));
      lua_rawseti(L, 1, static_cast<int>(k + 1));
    }
    return;
  }
  KeyList keys = tab_presentkeys(L, lo, hi + 1);
  for (auto it = keys.rbegin(); it != keys.rend(); ++it) {
    long long k = *it;
    if (k <= hi) {
      lua_rawgeti(L, 1, static_cast<int>(k));
      lua_rawseti(L, 1, static_cast<int>(k + 1));
    }
    if (k > lo && !tab_haskey(keys, k - 1)) {  // nothing moves into k
      lua_pushnil(L);
      lua_rawseti(L, 1, static_cast<int>(k));
    }
  }
}

// t[k] = t[k + 1] for k from lo up to hi.
void tab_shiftdown(lua_State* L, long long lo, long long hi) {
  if (hi < lo) return;
  tab_chargeshift(L, lo, hi);
  if (hi - lo < kDenseShift) {
    for (long long k = lo; k <= hi; k++) {
      lua_rawgeti(L, 1, static_cast<int>(k + 1));
      lua_rawseti(L, 1, static_cast<int>(k));
    }
    return;
  }
  KeyList keys = tab_presentkeys(L, lo, hi + 1);
  for (long long k : keys) {
    if (k > lo) {
      lua_rawgeti(L, 1, static_cast<int>(k));
      lua_rawseti(L, 1, static_cast<int>(k - 1));
    }
    if (k <= hi && !tab_haskey(keys, k + 1)) {  // nothing moves into k
      lua_pushnil(L);
      lua_rawseti(L, 1, static_cast<int>(k));
    }
  }
}

int tab_insert(lua_State* L) {
  luaL_checktype(L, 1, LUA_TTABLE);
  int v = lua_gettop(L);
  long long n = static_cast<long long>(luaL_getn(L, 1)) + 1;
  if (n > INT_MAX) luaL_error(L, "table overflow");
  long long pos = n;
  if (v != 2) {
    pos = luaL_checkint(L, 2);
    if (pos > n) n = pos;  // a position past the end extends the list
    v = 3;                 // extra arguments are ignored
  }
  luaL_setn(L, 1, static_cast<int>(n));
  tab_shiftup(L, pos, n - 1);
  lua_pushvalue(L, v);
  lua_rawseti(L, 1, static_cast<int>(pos));
  return 0;
}

int tab_remove(lua_State* L) {
  luaL_checktype(L, 1, LUA_TTABLE);
  int n = luaL_getn(L, 1);
  int pos = luaL_optint(L, 2, n);
  if (n <= 0) return 0;
  luaL_setn(L, 1, n - 1);
  lua_rawgeti(L, 1, pos);  // the result
  lua_insert(L, 2);
  lua_settop(L, 2);
  tab_shiftdown(L, pos, static_cast<long long>(n) - 1);
  lua_pushnil(L);
  lua_rawseti(L, 1, n);
  return 1;
}

int tab_concat(lua_State* L) {
  size_t lsep;
  const char* sep = luaL_optlstring(L, 2, "", &lsep);
  long long i = luaL_optint(L, 3, 1);
  long long last = luaL_optint(L, 4, 0);
  luaL_checktype(L, 1, LUA_TTABLE);
  if (last == 0) last = luaL_getn(L, 1);
  luaL_Buffer b;
  luaL_buffinit(L, &b);
  for (; i <= last; i++) {
    lua_chargehook(L, 1);  // an element costs about an instruction, even an empty one
    lua_rawgeti(L, 1, static_cast<int>(i));
    int t = lua_type(L, -1);
    // Wide strings have no narrow text to join.
    luaL_argcheck(L, t == LUA_TSTRING || t == LUA_TNUMBER, 1, "table contains non-strings");
    luaL_addvalue(&b);
    if (i != last) luaL_addlstring(&b, sep, lsep);
  }
  luaL_pushresult(&b);
  return 1;
}

// ---------------------------------------------------------------------------
// sort: quicksort with a median-of-three pivot, on raw reads and writes.
// The table is at index 1 and the comparator (or nil) at index 2.

void sort_set2(lua_State* L, int i, int j) {
  lua_rawseti(L, 1, i);
  lua_rawseti(L, 1, j);
}

// Is the value at a ordered before the value at b (negative indices)? With
// `comp', by the comparator at index 2.
bool sort_before(lua_State* L, bool comp, int a, int b) {
  // a comparison costs about an instruction: a time limit stops a long sort part way
  lua_chargehook(L, 1);
  if (!comp) return lua_lessthan(L, a, b);
  lua_pushvalue(L, 2);
  lua_pushvalue(L, a - 1);
  lua_pushvalue(L, b - 2);
  lua_call(L, 2, 1);
  bool res = lua_toboolean(L, -1);
  lua_pop(L, 1);
  return res;
}

void sort_range(lua_State* L, bool comp, int lo, int up) {
  while (lo < up) {
    // Order a[lo] and a[up].
    lua_rawgeti(L, 1, lo);
    lua_rawgeti(L, 1, up);
    if (sort_before(L, comp, -1, -2))
      sort_set2(L, lo, up);
    else
      lua_pop(L, 2);
    if (up - lo == 1) break;
    // Median of three.
    int i = lo + (up - lo) / 2;
    lua_rawgeti(L, 1, i);
    lua_rawgeti(L, 1, lo);
    if (sort_before(L, comp, -2, -1)) {
      sort_set2(L, i, lo);
    } else {
      lua_pop(L, 1);
      lua_rawgeti(L, 1, up);
      if (sort_before(L, comp, -1, -2))
        sort_set2(L, i, up);
      else
        lua_pop(L, 2);
    }
    if (up - lo == 2) break;
    // The pivot goes to up - 1 and stays on the stack.
    lua_rawgeti(L, 1, i);
    lua_pushvalue(L, -1);
    lua_rawgeti(L, 1, up - 1);
    sort_set2(L, i, up - 1);
    i = lo;
    int j = up - 1;
    for (;;) {
      while (lua_rawgeti(L, 1, ++i), sort_before(L, comp, -1, -2)) {
        if (i > up) luaL_error(L, "invalid order function for sorting");
        lua_pop(L, 1);
      }
      while (lua_rawgeti(L, 1, --j), sort_before(L, comp, -3, -1)) {
        if (j < lo) luaL_error(L, "invalid order function for sorting");
        lua_pop(L, 1);
      }
      if (j < i) {
        lua_pop(L, 3);
        break;
      }
      sort_set2(L, i, j);
    }
    lua_rawgeti(L, 1, up - 1);
    lua_rawgeti(L, 1, i);
    sort_set2(L, up - 1, i);
    // Recurse into the smaller part, loop on the larger one.
    if (i - lo < up - i) {
      j = lo;
      i = i - 1;
      lo = i + 2;
    } else {
      j = i + 1;
      i = up;
      up = j - 2;
    }
    sort_range(L, comp, j, i);
  }
}

int tab_sort(lua_State* L) {
  luaL_checktype(L, 1, LUA_TTABLE);
  int n = luaL_getn(L, 1);
  luaL_checkstack(L, 40, "");
  if (!lua_isnoneornil(L, 2)) luaL_checktype(L, 2, LUA_TFUNCTION);
  lua_settop(L, 2);
  sort_range(L, !lua_isnil(L, 2), 1, n);
  return 0;
}

const luaL_reg kTabFuncs[] = {
    {"concat", tab_concat}, {"foreach", tab_foreach}, {"foreachi", tab_foreachi},
    {"getn", tab_getn},     {"setn", tab_setn},       {"sort", tab_sort},
    {"insert", tab_insert}, {"remove", tab_remove},   {nullptr, nullptr},
};

}  // namespace

int luaopen_table(lua_State* L) {
  luaL_openlib(L, LUA_TABLIBNAME, kTabFuncs, 0);
  return 1;
}
