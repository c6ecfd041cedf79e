// Handles that keep one script value alive: the value lives in the state's registry under
// the handle's own address for exactly as long as the handle exists.
#pragma once

#include "core/base/qotypes.h"
#include "core/base/tstr.h"
#include "lua/core/lua.h"

class TLuaObjectWrapper {
 public:
  // Takes the value on top of the stack (it is popped).
  explicit TLuaObjectWrapper(lua_State* L);
  virtual ~TLuaObjectWrapper();  // clears the registry entry; the state must still be open
  TLuaObjectWrapper(const TLuaObjectWrapper&) = delete;
  TLuaObjectWrapper& operator=(const TLuaObjectWrapper&) = delete;

  void Push() const;
  TStr GetString() const;  // the value as text; empty when it has none
  lua_State* GetState() const { return mState; }
  i32 GetN() const;        // lua_getn of the value; 0 for a non-table
  bool IsFunction() const;
  bool IsTable() const;
  // Queues this handle with the script that opened the state (global _SCRIPT); it is
  // deleted at that script's next run or resume, never inside the current call.
  void DeleteLater();

 protected:
  lua_State* mState;
};

// A handle on a function value (its type is not checked when it is made).
class TLuaFunction : public TLuaObjectWrapper {
 public:
  explicit TLuaFunction(lua_State* L) : TLuaObjectWrapper(L) {}

  // Calls the function with no arguments and one result, which is dropped, with _ALERT
  // as error function. Nothing happens when the value is not a function. True when the
  // call ran without error.
  bool CallProtected();
};
