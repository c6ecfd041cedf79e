/*
 * Moves a Lua value from the stack into the registry, fetches it on demand and clears the entry on
 * destruction. The queries and CallProtected use Push inside a stack guard, so the pushed copy is
 * gone on return. Push itself leaves one value for the caller.
 */
#include "core/script/luaobjectwrapper.h"

#include "core/script/luaalert.h"
#include "core/script/luastackguard.h"
#include "core/script/script.h"

TLuaObjectWrapper::TLuaObjectWrapper(lua_State* L) : mState(L) {
  lua_pushlightuserdata(L, this);
  // lua_rawset wants the key below the value, so the address slides under it.
  lua_insert(L, -2);
  lua_rawset(L, LUA_REGISTRYINDEX);
}

TLuaObjectWrapper::~TLuaObjectWrapper() {
  lua_pushlightuserdata(mState, this);
  lua_pushnil(mState);
  lua_rawset(mState, LUA_REGISTRYINDEX);
}

void TLuaObjectWrapper::Push() const {
  lua_pushlightuserdata(mState, const_cast<TLuaObjectWrapper*>(this));
  lua_rawget(mState, LUA_REGISTRYINDEX);
}

TStr TLuaObjectWrapper::GetString() const {
  TLuaStackGuard guard(mState);
  Push();
  // A number is converted in place, which alters the pushed copy and leaves the registry value a
  // number.
  const char* text = lua_tostring(mState, -1);
  return text ? TStr(text, static_cast<i32>(lua_strlen(mState, -1))) : TStr();
}

i32 TLuaObjectWrapper::GetN() const {
  TLuaStackGuard guard(mState);
  Push();
  return lua_getn(mState, -1);
}

bool TLuaObjectWrapper::IsFunction() const {
  TLuaStackGuard guard(mState);
  Push();
  return lua_isfunction(mState, -1);
}

bool TLuaObjectWrapper::IsTable() const {
  TLuaStackGuard guard(mState);
  Push();
  return lua_istable(mState, -1);
}

void TLuaObjectWrapper::DeleteLater() {
  TScript* owner;
  {
    TLuaStackGuard guard(mState);
    lua_getglobal(mState, "_SCRIPT");
    owner = lua_islightuserdata(mState, -1) ? static_cast<TScript*>(lua_touserdata(mState, -1)) : nullptr;
  }
  // Without an owning script there is no later point at which deleting is safe.
  if (owner) owner->AddPendingDelete(this);
}

bool TLuaFunction::CallProtected() {
  TLuaStackGuard guard(mState);
  Push();
  // False covers both a non-function and a failed call; the guard drops any result or error value.
  if (!lua_isfunction(mState, -1)) return false;
  return LuaCallWithAlert(mState, 0, 1) == 0;
}
