// Whether a state is stopped inside a yield, or busy in a call. The runtime's public
// interface has no call for this, so these read the state's current call frame.
#pragma once

#include "lua/core/lua.h"

bool LuaIsYielded(lua_State* L);
// True while a function of the state is running (and not stopped in a yield): engine code
// reached from inside that run must not resume the state.
bool LuaIsRunning(lua_State* L);
