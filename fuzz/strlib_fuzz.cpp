// The string library: formats, patterns, packing and escapes on fuzzed texts. The input
// is three texts separated by NUL bytes: a format or pattern, a subject, a replacement.
#include <cstring>
#include <string>
#include <vector>

#include "fuzzsupport.h"
#include "lua/lib/lauxlib.h"
#include "luafuzz.h"

namespace {

// A fixed Lua script makes the library calls, and the fuzzed texts reach it only as the globals F,
// S and R, so input bytes are never compiled as Lua here. Each call has its own pcall, so an error
// raised by one still lets the next run.
const char* const kCalls =
    "local f, s, r = F, S, R "
    "pcall(string.format, f, s, 1.5, r) "
    "pcall(string.format, f, 7, -2, 3) "
    "pcall(string.find, s, f) "
    "pcall(string.find, s, f, 2, true) "
    "pcall(string.gsub, s, f, r) "
    "pcall(string.gsub, s, f, function(a) return a end, 3) "
    "pcall(function() for a in string.gfind(s, f) do end end) "
    "pcall(string.pack, f, 1, 2, s, r) "
    "pcall(string.unpack, f, s) "
    "pcall(string.lualex, s, 0) pcall(string.lualex, s, 1) "
    "pcall(string.rep, s, 3) pcall(string.sub, s, -3, 9) pcall(string.byte, s, 2) "
    "pcall(string.upper, s) pcall(string.lower, r)";

// Only the first two NULs separate; later ones stay in the third text, and absent parts stay
// empty. The bytes a 0 b 0 c 0 d give "a", "b" and "c", NUL, "d".
std::vector<std::string> Split(const uint8_t* data, size_t size) {
  std::vector<std::string> parts(3);
  size_t part = 0;
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == 0 && part < 2) {
      ++part;
      continue;
    }
    parts[part] += static_cast<char>(data[i]);
  }
  return parts;
}

// The inverse of Split as long as a and b hold no NUL.
std::string Join(const std::string& a, const std::string& b, const std::string& c) {
  return a + std::string(1, '\0') + b + std::string(1, '\0') + c;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  WriteSeeds({
      Join("%5.2f|%-8s|%q|%x", "hello world", "%1"),
      Join("(%w+)%s*=%s*(%w+)", "key = value, a=b", "%2=%1"),
      Join("<i2 >H z p a", "\x01\x02\x03\x04\x05""abc", "x"),
      Join("@8:32@ B", "[^%d]+%d?$", "%%"),
      Join("%b()%f[%a]", "f(a(b)c) d", ""),
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  TFuzzLuaState state;
  if (!state.L) return 0;
  std::vector<std::string> parts = Split(data, size);
  lua_State* L = state.L;
  const char* const names[] = {"F", "S", "R"};
  for (int i = 0; i < 3; ++i) {
    // Pushed with its length, since the third text may contain NULs.
    lua_pushlstring(L, parts[(size_t)i].data(), parts[(size_t)i].size());
    lua_setglobal(L, names[i]);
  }
  // The script is constant, so a load failure is not the input's doing and traps.
  if (luaL_loadbuffer(L, kCalls, strlen(kCalls), "=strlib") != 0) __builtin_trap();
  LimitInstructions(L);
  // The status is ignored because a script error is an ordinary outcome for fuzzed text.
  lua_pcall(L, 0, 0, 0);
  return 0;
}
