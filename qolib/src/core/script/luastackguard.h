// Restores a script stack's height when the scope ends, also when an error unwinds it.
#pragma once

#include "core/base/qotypes.h"
#include "lua/core/lua.h"

class TLuaStackGuard {
 public:
  explicit TLuaStackGuard(lua_State* L) : mState(L), mTop(lua_gettop(L)) {}
  ~TLuaStackGuard() { lua_settop(mState, mTop); }
  TLuaStackGuard(const TLuaStackGuard&) = delete;
  TLuaStackGuard& operator=(const TLuaStackGuard&) = delete;

  i32 GetTop() const { return mTop; }

 private:
  lua_State* mState;
  i32 mTop;
};
