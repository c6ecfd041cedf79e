#include "core/script/luatable.h"

#include <cmath>

#include "core/script/luastackguard.h"

bool TLuaKey::IsValid() const { return mIsIndex ? !std::isnan(mIndex) : (mName || !mHeld.IsNull()); }

void TLuaKey::Push(lua_State* L) const {
  if (mIsIndex)
    lua_pushnumber(L, mIndex);
  else if (mName)
    lua_pushstring(L, mName);
  else
    lua_pushlstring(L, mHeld.CStr(), static_cast<size_t>(mHeld.Length()));
}

bool TLuaTable::PushField(const TLuaKey& key) const {
  if (!key.IsValid()) return false;
  Push();
  if (!lua_istable(mState, -1)) {
    lua_pop(mState, 1);
    return false;
  }
  key.Push(mState);
  lua_gettable(mState, -2);
  lua_remove(mState, -2);
  return true;
}

bool TLuaTable::PushValue(const TLuaKey& key) {
  if (!PushField(key)) return false;
  if (!lua_isnil(mState, -1)) return true;
  lua_pop(mState, 1);
  return false;
}

TStr TLuaTable::GetString(const TLuaKey& key, const TStr& defaultValue) const {
  TLuaStackGuard guard(mState);
  if (!PushField(key) || lua_isnil(mState, -1)) return defaultValue;
  const char* text = lua_tostring(mState, -1);
  return text ? TStr(text, static_cast<i32>(lua_strlen(mState, -1))) : TStr();
}

double TLuaTable::GetNumber(const TLuaKey& key, double defaultValue) const {
  TLuaStackGuard guard(mState);
  if (!PushField(key) || lua_isnil(mState, -1)) return defaultValue;
  return lua_tonumber(mState, -1);
}

bool TLuaTable::GetBool(const TLuaKey& key, bool defaultValue) const {
  TLuaStackGuard guard(mState);
  if (!PushField(key) || lua_isnil(mState, -1)) return defaultValue;
  return lua_toboolean(mState, -1) != 0;
}

TLuaFunction* TLuaTable::GetFunction(const TLuaKey& key) const {
  TLuaStackGuard guard(mState);
  if (!PushField(key) || !lua_isfunction(mState, -1)) return nullptr;
  return new TLuaFunction(mState);
}

TLuaTable* TLuaTable::GetTable(const TLuaKey& key) const {
  TLuaStackGuard guard(mState);
  if (!PushField(key) || !lua_istable(mState, -1)) return nullptr;
  return new TLuaTable(mState);
}

TColor TLuaTable::GetColor(const TLuaKey& key, const TColor& defaultValue) const {
  TLuaTable* sub = GetTable(key);
  if (!sub) return defaultValue;
  TColor c(static_cast<f32>(sub->GetNumber(1, defaultValue.r)), static_cast<f32>(sub->GetNumber(2, defaultValue.g)),
           static_cast<f32>(sub->GetNumber(3, defaultValue.b)), static_cast<f32>(sub->GetNumber(4, defaultValue.a)));
  delete sub;
  return c;
}

TColor TLuaTable::GetColor(const TLuaKey& key, const TColor* defaultValue) const {
  return GetColor(key, defaultValue ? *defaultValue : TColor());
}

bool TLuaTable::PushForSet(const TLuaKey& key) {
  if (!key.IsValid()) return false;
  Push();
  if (!lua_istable(mState, -1)) {
    lua_pop(mState, 1);
    return false;
  }
  key.Push(mState);
  return true;
}

void TLuaTable::SetValue(const TLuaKey& key, const TLuaObjectWrapper& value) {
  TLuaStackGuard guard(mState);
  if (!PushForSet(key)) return;
  value.Push();
  lua_settable(mState, -3);
}

void TLuaTable::SetString(const TLuaKey& key, const TStr& value) {
  TLuaStackGuard guard(mState);
  if (!PushForSet(key)) return;
  lua_pushlstring(mState, value.CStr(), static_cast<size_t>(value.Length()));
  lua_settable(mState, -3);
}

void TLuaTable::SetNumber(const TLuaKey& key, double value) {
  TLuaStackGuard guard(mState);
  if (!PushForSet(key)) return;
  lua_pushnumber(mState, value);
  lua_settable(mState, -3);
}

void TLuaTable::SetBool(const TLuaKey& key, bool value) {
  TLuaStackGuard guard(mState);
  if (!PushForSet(key)) return;
  lua_pushboolean(mState, value);
  lua_settable(mState, -3);
}

void TLuaTable::Clear(const TLuaKey& key) {
  TLuaStackGuard guard(mState);
  if (!PushForSet(key)) return;
  lua_pushnil(mState);
  lua_settable(mState, -3);
}

TLuaObjectWrapper* TLuaTable::Next(TLuaObjectWrapper*& key) {
  TLuaStackGuard guard(mState);
  Push();
  const bool isTable = lua_istable(mState, -1);
  if (key)
    key->Push();
  else
    lua_pushnil(mState);
  delete key;
  key = nullptr;
  if (!isTable || lua_next(mState, -2) == 0) return nullptr;
  TLuaObjectWrapper* value = new TLuaObjectWrapper(mState);
  key = new TLuaObjectWrapper(mState);
  return value;
}
