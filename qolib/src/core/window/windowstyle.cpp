/*
 * Reads typed values out of a script style table, falling back to the current default style and
 * that style's chain of "parent" tables. A getter first obtains the converter script, which must
 * share the table's state, then WithValue pushes the table, Lookup leaves the value on top, and
 * the script converts it. Any step that fails gives the caller's default. The work happens on the
 * shared Lua stack, so each step relies on the one before having left it as expected.
 */
#include "core/window/windowstyle.h"

#include "core/base/log.h"
#include "core/script/luastackguard.h"
#include "core/script/luatable.h"
#include "core/script/script.h"
#include "core/window/windowmanager.h"
#include "core/window/windowscript.h"

TScript* TWindowStyle::GetConverter() const {
  TWindowManager* manager = TWindowManager::GetInstance();
  TScript* script = manager ? manager->GetScript() : nullptr;
  if (!mTable || !script) return nullptr;
  // The value is found on the table's stack but converted from the script's, so both must be the
  // same state.
  if (script->GetState() != mTable->GetState()) {
    LogPrintf("Style table of another script state: its keys read as their defaults");
    return nullptr;
  }
  return script;
}

bool TWindowStyle::Lookup(const char* key, bool useDefault) const {
  return LookupChain(key, useDefault, 0);
}

// Expects the table on top of the stack. On success the value lies directly above it; on failure
// the stack is as before. Only nil counts as missing, so a stored false is found.
bool TWindowStyle::LookupChain(const char* key, bool useDefault, i32 depth) const {
  lua_State* L = mTable->GetState();
  const bool isTable = lua_istable(L, -1);
  lua_pushstring(L, key);
  if (isTable)
    lua_gettable(L, -2);
  else
    lua_gettable(L, LUA_GLOBALSINDEX);
  if (!lua_isnil(L, -1)) return true;
  lua_pop(L, 1);
  // The first step goes to the default style, not to the table's own "parent"; the recursion
  // passes false and follows "parent" from there.
  if (useDefault) {
    lua_pushstring(L, "gCurrentDefaultStyle");
    lua_gettable(L, LUA_GLOBALSINDEX);
  } else if (isTable) {
    lua_pushstring(L, "parent");
    lua_gettable(L, -2);
  } else {
    lua_pushnil(L);
  }
  if (!lua_istable(L, -1)) {
    lua_pop(L, 1);
    return false;
  }
  // Without this limit a table that is its own parent would recurse forever.
  if (depth >= kMaxChainDepth) {
    LogPrintf("Style lookup of '%s' gave up after %d tables: the \"parent\" chain loops", key, depth);
    lua_pop(L, 1);
    return false;
  }
  if (LookupChain(key, false, depth + 1)) {
    // Removes the table in between, turning style, default, value into style, value.
    lua_remove(L, -2);
    return true;
  }
  lua_pop(L, 1);
  return false;
}

namespace {

// The getter frame: the style table pushed, the key looked up and converted by the
// script when found, the stack restored afterwards.
template <class R, class F>
R WithValue(const TWindowStyle& style, TScript* converter, const TStr& key, R defaultValue, F convert) {
  TLuaTable* table = style.GetTableHandle();
  if (!table || !converter) return defaultValue;
  // Created before the push, so every return below restores the stack.
  TLuaStackGuard guard(table->GetState());
  table->Push();
  if (!style.Lookup(key.CStr(), true)) return defaultValue;
  return convert(*converter);
}

}  // namespace

double TWindowStyle::GetNumber(const TStr& key, double defaultValue) const {
  return WithValue(*this, GetConverter(), key, defaultValue, [](TScript& s) { return s.PopNumber(); });
}

TStr TWindowStyle::GetString(const TStr& key, const TStr& defaultValue) const {
  return WithValue(*this, GetConverter(), key, defaultValue, [](TScript& s) { return s.PopString(); });
}

bool TWindowStyle::GetBool(const TStr& key, bool defaultValue) const {
  return WithValue(*this, GetConverter(), key, defaultValue, [](TScript& s) { return s.PopBool(); });
}

TColor TWindowStyle::GetColor(const TStr& key, const TColor& defaultValue) const {
  return WithValue(*this, GetConverter(), key, defaultValue, [](TScript& s) { return s.PopColor(); });
}

// The handles take the value found, whatever its type.
TLuaTable* TWindowStyle::GetTable(const TStr& key) const {
  // The caller owns the new handle; null means the key was not found.
  return WithValue(*this, GetConverter(), key, static_cast<TLuaTable*>(nullptr),
                   [](TScript& s) { return new TLuaTable(s.GetState()); });
}

TLuaFunction* TWindowStyle::GetFunction(const TStr& key) const {
  return WithValue(*this, GetConverter(), key, static_cast<TLuaFunction*>(nullptr),
                   [](TScript& s) { return new TLuaFunction(s.GetState()); });
}

i32 GetStyleInt(const TWindowStyle& style, const TStr& key, i32 defaultValue) {
  const double value = style.GetNumber(key, static_cast<double>(defaultValue));
  // Written as a negated test because NaN fails both comparisons. 12.7 gives 12 and -3.9 gives -3,
  // while 3000000000 gives the default.
  if (!(value > -2147483649.0 && value < 2147483648.0)) return defaultValue;  // NaN or out of range
  return static_cast<i32>(value);
}
