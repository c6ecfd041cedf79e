#include "luafuzz.h"

#include <chrono>

#include "../qolib/tests/lua/script_harness.h"
#include "lua/lib/lauxlib.h"
#include "lua/lib/lualib.h"

namespace {

Budget gBudget;
int gSteps = 0;
std::chrono::steady_clock::time_point gRunEnds;

// Instructions alone do not bound a run: one that makes a table of the allocator's whole
// cap costs as much as millions of others. The clock bounds what they cost.
void CountHook(lua_State* L, lua_Debug*) {
  if (++gSteps > 2000 || std::chrono::steady_clock::now() > gRunEnds) {
    lua_pushstring(L, "instruction budget used up");
    lua_error(L);
  }
}

}  // namespace

TCappedStates::TCappedStates() : mOldAlloc(lua_getdefaultallocator(&mOldData)) {
  gBudget.bytes = 0;
  lua_setdefaultallocator(CappedAlloc, &gBudget);
}

TCappedStates::~TCappedStates() {
  lua_setdefaultallocator(mOldAlloc, mOldData);
  if (gBudget.bytes != 0) __builtin_trap();  // closed states give back every byte
}

TFuzzLuaState::TFuzzLuaState() {
  L = lua_open();
  if (L) {
    if (lua_cpcall(L, [](lua_State* S) { luaL_openlibs(S); return 0; }, nullptr) != 0) {
      lua_close(L);
      L = nullptr;
    }
  }
}

TFuzzLuaState::~TFuzzLuaState() {
  if (L) lua_close(L);
}

void LimitInstructions(lua_State* L) {
  gSteps = 0;
  gRunEnds = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  lua_sethook(L, CountHook, LUA_MASKCOUNT, 100);
}

void LoadAndRun(lua_State* L, const std::string& chunk, const char* name) {
  if (luaL_loadbuffer(L, chunk.data(), chunk.size(), name) == 0) {
    LimitInstructions(L);
    lua_pcall(L, 0, 0, 0);
  }
  lua_settop(L, 0);
}
