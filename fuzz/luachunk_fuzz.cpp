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
      // A loop whose table constructor asks for the allocator's whole cap each time: the
      // run's clock stops it, where its instruction count would let it go on for minutes.
      std::string(
        "\x1b\x4c\x75\x61\x50\x01\x04\x04\x04\x06\x08\x09\x09\x08\xb6\x09\x93\x68\xe7\xf5\x7d\x41\x06\x00"
        "\x00\x00\x3d\x73\x65\x65\x64\x00\x00\x00\x00\x00\x00\x00\x00\x63\x0c\x00\x00\x00\x01\x00\x00\x00"
        "\x01\x00\x00\x00\x01\x00\x00\x00\x01\x00\x00\x00\x01\x00\x00\x00\x01\x00\x00\x00\x01\x00\x00\x00"
        "\x01\x00\x00\x00\x01\x00\x00\x00\x01\x00\x00\x00\x01\x00\x00\x00\x01\x00\x00\x00\x05\x00\x00\x00"
        "\x02\x00\x00\x00\x74\x00\x01\x00\x00\x00\x0b\x00\x00\x00\x10\x00\x00\x00\x28\x66\x6f\x72\x20\x67"
        "\x65\x6e\x65\x72\x61\x74\x6f\x72\x29\x00\x07\x00\x00\x00\x0a\x00\x00\x00\x0c\x00\x00\x00\x28\x66"
        "\x6f\x72\x20\x73\x74\x61\x74\x65\x29\x00\x07\x00\x00\x00\x0a\x00\x00\x00\x02\x00\x00\x00\x00\x00"
        "\x07\x00\x6b\x00\x0a\x00\x00\x00\x02\x00\x00\x00\x76\x00\x07\x00\x00\x00\x0a\x00\x00\x00\x00\x00"
        "\x00\x00\x05\x00\x00\x00\x04\x06\x00\x00\x00\x70\x61\x69\x72\x73\x00\x04\x02\x00\x00\x00\x78\x00"
        "\x03\x1b\x4c\x75\x01\x00\x00\xf0\x3f\x04\x02\x00\x00\x00\x79\x00\x09\x02\x00\x00\x00\x00\x00\x00"
        "\x77\x00\x00\x00\x00\x0c\x00\x00\x00\x0a\x00\x00\x00\x05\x00\x00\x01\x8a\x00\x00\x02\x09\xbf\x7d"
        "\x02\x89\xbf\x7e\x02\x5d\x01\x01\x01\x22\x00\x80\x01\xc9\x00\x00\x00\x0a\x00\x3a\x01\x18\xff\x7f"
        "\x00\x1f\x00\x01\x00\x1f\x80\x00\x00",
        297),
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
