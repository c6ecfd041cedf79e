/*
 * Tests the current call frame; at the base frame both answers are false.
 */
#include "core/script/luayield.h"

#include "lua/core/lstate.h"

bool LuaIsYielded(lua_State* L) { return L->ci != L->base_ci && (L->ci->state & CI_YIELD) != 0; }

bool LuaIsRunning(lua_State* L) { return L->ci != L->base_ci && (L->ci->state & CI_YIELD) == 0; }
