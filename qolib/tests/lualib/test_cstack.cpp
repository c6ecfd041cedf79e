// A script that recurses through native calls (pcall, metamethods, library callbacks,
// coroutines, the compiler, the pattern matcher) ends with a stack overflow error, never
// with the process's own stack running out: on the stack the thread was given, whatever
// the build makes of the interpreter's frames.
#include <gtest/gtest.h>

#include <pthread.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "lua/core/llimits.h"
#include "lualib_harness.h"

namespace cstack {

using lualibtest::ScriptState;

struct RecursionCase {
  const char* name;
  const char* script;
  const char* error;  // a part of the message the recursion ends with
};

// Each error is raised at the deepest level and passed up unchanged, so the message the
// chunk ends with is the one the runtime raised.
const RecursionCase kRecursions[] = {
    {"PlainCalls", "local function f() return 1 + f() end return f()", "stack overflow"},
    {"Pcall", "local function f() local ok, e = pcall(f) error(e, 0) end f()", "C stack overflow"},
    {"PcallOfPcall", "local function f() return pcall(pcall, f) end local r = {f()} error(r[table.getn(r)], 0)",
     "C stack overflow"},
    {"XpcallWithAHandler",
     "local function f() local ok, e = xpcall(f, function(m) return m end) error(e, 0) end f()", "stack overflow"},
    {"Concat",
     "local mt = {} mt.__concat = function(a, b) return a .. b end local t = setmetatable({}, mt) return t .. 'x'",
     "C stack overflow"},
    {"Eq",
     "local mt = {} mt.__eq = function(a, b) return a == b end\n"
     "local a, b = setmetatable({}, mt), setmetatable({}, mt) return a == b",
     "C stack overflow"},
    {"Index", "local t = setmetatable({}, {}) getmetatable(t).__index = function(t, k) return t[k] end return t.x",
     "C stack overflow"},
    {"Arith", "local mt = {} mt.__add = function(a, b) return a + b end local t = setmetatable({}, mt) return t + 1",
     "C stack overflow"},
    {"Call", "local t = setmetatable({}, {}) getmetatable(t).__call = function(s) return 1 + s() end return t()",
     "stack overflow"},
    {"Tostring", "local t = setmetatable({}, {}) getmetatable(t).__tostring = function(s) return tostring(s) end\n"
                 "return tostring(t)",
     "C stack overflow"},
    {"GsubCallback", "local function f(s) return (string.gsub(s, '.', f)) end return f('x')", "C stack overflow"},
    {"SortComparator",
     "local function f() table.sort({1, 2, 3}, function(a, b) f() return a < b end) end f()", "C stack overflow"},
    {"Coroutines",
     "local function f() local ok, e = coroutine.resume(coroutine.create(f)) error(e, 0) end f()",
     "C stack overflow"},
    {"LoadstringRunsItsChunk", "function g() assert(loadstring('g()'))() end g()", "stack overflow"},
    // The compiler and the matcher recurse in C without a call: deep nesting compiled, and
    // a long pattern matched, with the stack nearly full.
    {"CompilerAtTheBottom",
     "local src = 'return ' .. string.rep('(', 190) .. '1' .. string.rep(')', 190)\n"
     "local function f() local ok, e = pcall(f) if not ok then local c, m = loadstring(src) error(m or e, 0) end "
     "error(e, 0) end\n"
     "f()",
     "stack overflow"},
    {"MatcherAtTheBottom",
     "local s, p = string.rep('a', 4000), string.rep('a?', 4000)\n"
     "local function f() local ok, e = pcall(f) if not ok then string.find(s, p) end error(e, 0) end\n"
     "f()",
     "stack overflow"},
    // A pattern deeper than any stack.
    {"MatcherDeepPattern", "return string.find(string.rep('a', 1000000), string.rep('a?', 1000000))",
     "stack overflow"},
};

// Runs the chunk on a thread of its own with the given stack size; the chunk's result as
// the harness prints it.
std::string RunOnStack(const std::string& script, size_t stackBytes) {
  struct Job {
    std::string script, result;
  } job{script, ""};
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, stackBytes);
  pthread_t thread;
  const int made = pthread_create(
      &thread, &attr,
      [](void* arg) -> void* {
        Job& j = *static_cast<Job*>(arg);
        ScriptState state;
        j.result = state.Run(j.script);
        return nullptr;
      },
      &job);
  pthread_attr_destroy(&attr);
  if (made != 0) return "(no thread)";
  pthread_join(thread, nullptr);
  return job.result;
}

TEST(CStack, RecursionsEndWithAStackOverflowErrorOnTheProcesssStack) {
  for (const RecursionCase& c : kRecursions) {
    ScriptState state;
    const std::string result = state.Run(c.script);
    EXPECT_EQ(result.rfind("error: ", 0), 0u) << c.name << ": " << result;
    EXPECT_NE(result.find(c.error), std::string::npos) << c.name << ": " << result;
  }
}

// A thread with a small stack runs out long before the nested calls' count: the limit
// is the room left on the stack itself.
TEST(CStack, RecursionsEndWithAStackOverflowErrorOnASmallThreadStack) {
  for (const size_t stack : {size_t(1) << 20, size_t(2) << 20}) {
    for (const RecursionCase& c : kRecursions) {
      const std::string result = RunOnStack(c.script, stack);
      EXPECT_EQ(result.rfind("error: ", 0), 0u) << c.name << " on " << (stack >> 10) << " KB: " << result;
      EXPECT_NE(result.find(c.error), std::string::npos) << c.name << " on " << (stack >> 10) << " KB: " << result;
    }
  }
}

// mark(): where the C stack stands in the native function that mark is.
int Mark(lua_State* L) {
  lua_pushnumber(L, static_cast<lua_Number>(reinterpret_cast<uintptr_t>(__builtin_frame_address(0))));
  return 1;
}

// Each recursion calls mark() once a level; the chunk returns the most stack a level took.
const RecursionCase kMeasured[] = {
    {"Pcall", "local function f(n) marks[n] = mark() if n < 20 then pcall(f, n + 1) end end f(1)", nullptr},
    {"Concat",
     "local n, mt = 0, {} mt.__concat = function(a, b) n = n + 1 marks[n] = mark() if n < 20 then return a .. b end "
     "return 'x' end local t = setmetatable({}, mt) local x = t .. 'x'",
     nullptr},
    {"Eq",
     "local n, mt = 0, {} mt.__eq = function(a, b) n = n + 1 marks[n] = mark() if n < 20 then return a == b end "
     "return true end local a, b = setmetatable({}, mt), setmetatable({}, mt) local x = a == b",
     nullptr},
    {"GsubCallback",
     "local n = 0 local function f(s) n = n + 1 marks[n] = mark() if n < 20 then string.gsub(s, '.', f) end end f('x')",
     nullptr},
    {"SortComparator",
     "local n = 0 local function f() n = n + 1 marks[n] = mark() if n < 20 then "
     "table.sort({1, 2}, function(a, b) f() return a < b end) end end f()",
     nullptr},
    {"Coroutines",
     "local function f(n) marks[n] = mark() if n < 20 then coroutine.resume(coroutine.create(f), n + 1) end end f(1)",
     nullptr},
};

// The reserve a call needs left covers, twice over, what one level of each recursion
// takes in this build: the check at one level raises the error before the next level
// could run out.
TEST(CStack, TheReserveCoversOneLevelOfEachRecursionTwice) {
  for (const RecursionCase& c : kMeasured) {
    ScriptState state;
    lua_register(state.L, "mark", Mark);
    const std::string result = state.Run(std::string("marks = {} ") + c.script +
                                         " local most = 0 for i = 2, table.getn(marks) do "
                                         "most = math.max(most, marks[i - 1] - marks[i]) end return most");
    const long perLevel = std::strtol(result.c_str(), nullptr, 10);
    ASSERT_GT(perLevel, 0) << c.name << ": " << result;
    EXPECT_LT(perLevel, LUAI_CSTACKRESERVE / 2) << c.name;
    std::printf("%-16s %6ld bytes a level\n", c.name, perLevel);
  }
}

// After an overflow the state runs on, at full depth again.
TEST(CStack, AStateRunsOnAfterAnOverflow) {
  ScriptState state;
  for (int round = 0; round < 3; ++round) {
    EXPECT_NE(state.Run("local function f() local ok, e = pcall(f) error(e, 0) end f()").find("C stack overflow"),
              std::string::npos);
    EXPECT_EQ(state.Run("local function f(n) if n == 0 then return 0 end local ok, v = pcall(f, n - 1) "
                        "return v + 1 end return f(150)"),
              "150");
  }
}

}  // namespace cstack
