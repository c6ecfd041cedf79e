// Precompiled chunks: the loader and its code checks on any bytes, and a bounded run of
// what they accept.
#include <cstring>
#include <string>

#include "fuzzsupport.h"
#include "luafuzz.h"
#include "lua/lib/lauxlib.h"

namespace {

int AppendChunk(lua_State*, const void* p, size_t size, void* out) {
  static_cast<std::string*>(out)->append(static_cast<const char*>(p), size);
  return 0;
}

std::string Compile(const char* source) {
  TFuzzLuaState state;
  std::string chunk;
  if (state.L && luaL_loadbuffer(state.L, source, strlen(source), "=seed") == 0) lua_dump(state.L, AppendChunk, &chunk);
  return chunk;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  WriteSeeds({
      Compile("local a, b = 1, 'two' return a + string.len(b)"),
      Compile("local function f(n) if n < 2 then return n end return f(n - 1) + f(n - 2) end return f(10)"),
      Compile("local t = {} for k, v in pairs({x = 1, y = L\"w\"}) do t[v] = k end return t"),
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 16)) return 0;
  TFuzzLuaState state;
  if (!state.L) return 0;
  // The signature byte makes the loader take the bytes as a precompiled chunk.
  std::string chunk = "\033Lua";
  if (size >= 4 && memcmp(data, "\033Lua", 4) == 0) chunk.clear();
  chunk.append(reinterpret_cast<const char*>(data), size);
  LoadAndRun(state.L, chunk, "=fuzz");
  return 0;
}
