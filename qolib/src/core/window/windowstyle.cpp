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
  if (!mTable || !script || script->GetState() != mTable->GetState()) return nullptr;
  return script;
}

bool TWindowStyle::Lookup(const char* key, bool useDefault) const {
  return LookupChain(key, useDefault, 0);
}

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
  if (depth >= kMaxChainDepth) {
    LogPrintf("Style lookup of '%s' gave up after %d tables: the \"parent\" chain loops", key, depth);
    lua_pop(L, 1);
    return false;
  }
  if (LookupChain(key, false, depth + 1)) {
    lua_remove(L, -2);
    return true;
  }
  lua_pop(L, 1);
  return false;
}

namespace {

// The getter frame: the style table pushed, looked up, the stack restored afterwards.
template <class F>
auto WithValue(const TWindowStyle& style, TScript* converter, const TStr& key, F convert,
               decltype(convert(nullptr)) defaultValue) -> decltype(convert(nullptr)) {
  TLuaTable* table = style.GetTableHandle();
  if (!table || !converter) return defaultValue;
  TLuaStackGuard guard(table->GetState());
  table->Push();
  if (!style.Lookup(key.CStr(), true)) return defaultValue;
  return convert(converter);
}

}  // namespace

double TWindowStyle::GetNumber(const TStr& key, double defaultValue) const {
  return WithValue(*this, GetConverter(), key, [](TScript* s) { return s ? s->PopNumber() : 0.0; }, defaultValue);
}

TStr TWindowStyle::GetString(const TStr& key, const TStr& defaultValue) const {
  return WithValue(*this, GetConverter(), key, [](TScript* s) { return s ? s->PopString() : TStr(); }, defaultValue);
}

bool TWindowStyle::GetBool(const TStr& key, bool defaultValue) const {
  return WithValue(*this, GetConverter(), key, [](TScript* s) { return s && s->PopBool(); }, defaultValue);
}

TColor TWindowStyle::GetColor(const TStr& key, const TColor& defaultValue) const {
  return WithValue(*this, GetConverter(), key, [](TScript* s) { return s ? s->PopColor() : TColor(); }, defaultValue);
}

TLuaTable* TWindowStyle::GetTable(const TStr& key) const {
  lua_State* L = mTable ? mTable->GetState() : nullptr;
  return WithValue(
      *this, GetConverter(), key, [L](TScript* s) { return s ? new TLuaTable(L) : nullptr; },
      static_cast<TLuaTable*>(nullptr));
}

TLuaFunction* TWindowStyle::GetFunction(const TStr& key) const {
  lua_State* L = mTable ? mTable->GetState() : nullptr;
  return WithValue(
      *this, GetConverter(), key, [L](TScript* s) { return s ? new TLuaFunction(L) : nullptr; },
      static_cast<TLuaFunction*>(nullptr));
}

i32 GetStyleInt(const TWindowStyle& style, const TStr& key, i32 defaultValue) {
  const double value = style.GetNumber(key, static_cast<double>(defaultValue));
  if (!(value > -2147483649.0 && value < 2147483648.0)) return defaultValue;  // NaN or out of range
  return static_cast<i32>(value);
}
