// Owns a coroutine of a script state: the thread value is kept in the registry until
// this object is deleted.
#pragma once

#include "lua/core/lua.h"

class TLuaObjectWrapper;

class TLuaThread {
 public:
  explicit TLuaThread(lua_State* L);
  virtual ~TLuaThread();
  TLuaThread(const TLuaThread&) = delete;
  TLuaThread& operator=(const TLuaThread&) = delete;

  lua_State* GetThreadState() const { return mThreadState; }

 private:
  TLuaObjectWrapper* mHolder;
  lua_State* mThreadState;
};
