// Script states for the fuzz targets: every library open, memory capped by the test
// harness's allocator, and runs cut off after a budget of instructions.
#pragma once

#include <string>

#include "lua/core/lua.h"

// While one is alive, every state opened (by the engine too) takes the capped allocator.
class TCappedStates {
 public:
  TCappedStates();
  ~TCappedStates();
  TCappedStates(const TCappedStates&) = delete;
  TCappedStates& operator=(const TCappedStates&) = delete;

 private:
  lua_Alloc mOldAlloc;
  void* mOldData = nullptr;
};

class TFuzzLuaState {
 public:
  TFuzzLuaState();
  ~TFuzzLuaState();
  TFuzzLuaState(const TFuzzLuaState&) = delete;
  TFuzzLuaState& operator=(const TFuzzLuaState&) = delete;

  lua_State* L = nullptr;  // null when even opening ran out of memory

 private:
  TCappedStates mCapped;  // outlives the state
};

// Arms the instruction budget of L: a run that uses it up ends with an error.
void LimitInstructions(lua_State* L);
// Loads text or a precompiled chunk and, when it loads, runs it within the budget.
void LoadAndRun(lua_State* L, const std::string& chunk, const char* name);
