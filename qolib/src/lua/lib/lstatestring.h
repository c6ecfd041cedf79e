// A byte string whose storage comes from a script state's allocator, so that text a
// library builds natively counts against the state's memory and its cap; when the
// allocator refuses, the script gets the memory error.
#pragma once

#include <cstddef>
#include <string>

#include "lua/core/lmem.h"

template <typename T>
struct LuaStateAllocator {
  using value_type = T;
  lua_State* L;

  explicit LuaStateAllocator(lua_State* state) : L(state) {}
  template <typename U>
  LuaStateAllocator(const LuaStateAllocator<U>& other) : L(other.L) {}

  T* allocate(std::size_t n) { return static_cast<T*>(luaM_realloc(L, nullptr, 0, n * sizeof(T))); }
  void deallocate(T* p, std::size_t n) { luaM_realloc(L, p, n * sizeof(T), 0); }

  template <typename U>
  bool operator==(const LuaStateAllocator<U>& other) const { return L == other.L; }
};

using LuaStateString = std::basic_string<char, std::char_traits<char>, LuaStateAllocator<char>>;
