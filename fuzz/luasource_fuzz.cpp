// Script source: the lexer, parser and code generator on any text, and a bounded run.
#include "fuzzsupport.h"
#include "luafuzz.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The endless loop seed ends through the count hook, which fires every 100 instructions and
  // raises an error on its 2001st call, after about 200,100 instructions, or sooner once two
  // seconds have passed.
  WriteSeeds({
      "local t = {1, 2, x = 'y'} for i, v in ipairs(t) do t[i] = v * 2 end return t",
      "function f(a, ...) return arg.n, a end local co = coroutine.create(f) print(coroutine.resume(co, 1, 2))",
      "local s = string.format('%5.2f %s %q', 1.5, 'x', 'a\\nb') return string.gsub(s, '%s+', '_')",
      "local w = L\"wide\" .. L\"\\x263A\" return w, tostring(w)",
      "setmetatable({}, {__index = function(t, k) return k end, __gc = function() end})",
      "while true do end",
      "local e, w = '', L\"\" return loadstring('[[]]'), loadstring('L\"\"')",
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 16)) return 0;
  // A fresh state for each input keeps globals and metatables one script sets from reaching the
  // next.
  TFuzzLuaState state;
  if (!state.L) return 0;
  LoadAndRun(state.L, std::string(reinterpret_cast<const char*>(data), size), "=fuzz");
  return 0;
}
