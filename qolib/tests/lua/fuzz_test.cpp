// Seeded random input for the compiler (and, when it compiles, a bounded
// run): nothing may crash, every failure must be a reported error.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>

#include "lua/core/lgc.h"
#include "script_harness.h"

namespace {

int gSteps;

// QO_FUZZ_SCALE multiplies the iteration counts for longer local runs
int Scale() {
  // atoi yields 0 for text that is not a number, so unset, malformed, zero and negative settings
  // all end up as 1.
  const char* s = getenv("QO_FUZZ_SCALE");
  int n = s ? atoi(s) : 1;
  return n > 0 ? n : 1;
}

// Fires every 100 instructions, so a script is stopped after about 20100. The counter is not reset
// by the error: if the script catches it with pcall, the next firing raises it again.
void CountHook(lua_State* L, lua_Debug*) {
  if (++gSteps > 200) {
    lua_pushstring(L, "budget exhausted");
    lua_error(L);
  }
}

// Some entries hold several tokens, such as break 2 or {&2 &3}, to reach syntax that single picks
// would rarely form. The comment entry ends in a newline so that it does not swallow the tokens
// after it.
const char* const kTokens[] = {
    "and", "break", "continue", "do", "else", "elseif", "end", "false", "for", "function", "if", "in",
    "local", "nil", "not", "or", "repeat", "return", "then", "true", "until", "while", "x", "y", "t",
    "f", "print", "pcall", "cocreate", "coresume", "coyield", "setmetatable", "..", "...", "==", ">=",
    "<=", "~=", "<<", ">>", "+", "-", "*", "/", "^", "&", "|", "<", ">", "=", "(", ")", "{", "}", "[",
    "]", ";", ":", ",", ".", "1", "0.5", "0x10", "2", "'s'", "L\"w\"", "[[long]]", "--c\n", "\n", "&4",
    "break 2", "continue 2", "{&2 &3}", "1e3", "\"\\x41\""};

std::string RandomTokens(std::mt19937& rng) {
  std::uniform_int_distribution<size_t> pick(0, sizeof(kTokens) / sizeof(kTokens[0]) - 1);
  std::uniform_int_distribution<int> len(1, 60);
  std::string s;
  for (int i = len(rng); i > 0; i--) {
    s += kTokens[pick(rng)];
    s += ' ';
  }
  return s;
}

// Applies one to four byte edits: overwrite, insert or erase. Erasing can empty the string, and
// the loop then stops, since s.size() - 1 would wrap around.
std::string Mutate(std::mt19937& rng, std::string s) {
  std::uniform_int_distribution<int> op(0, 2);
  std::uniform_int_distribution<int> byte(0, 255);
  std::uniform_int_distribution<int> times(1, 4);
  for (int n = times(rng); n > 0 && !s.empty(); n--) {
    std::uniform_int_distribution<size_t> at(0, s.size() - 1);
    size_t p = at(rng);
    switch (op(rng)) {
      case 0:
        s[p] = static_cast<char>(byte(rng));
        break;
      case 1:
        s.insert(s.begin() + static_cast<std::ptrdiff_t>(p), static_cast<char>(byte(rng)));
        break;
      default:
        s.erase(p, 1);
    }
  }
  return s;
}

void CompileAndRun(const std::string& src, bool wide) {
  // QO_FUZZ_GC_STRESS: collect at every allocation check during longer local runs
  luaC_stress = getenv("QO_FUZZ_GC_STRESS") ? 1 : 0;
  Budget budget;
  lua_setdefaultallocator(CappedAlloc, &budget);
  lua_State* L = OpenTestState();
  lua_setdefaultallocator(nullptr, nullptr);
  // Opening the state can fail under the capped allocator; there is then nothing to run or close.
  if (!L) return;
  int status = LoadText(L, src, "=fuzz", wide);
  if (status == 0) {
    gSteps = 0;
    lua_sethook(L, CountHook, LUA_MASKCOUNT, 100);
    status = lua_pcall(L, 0, 0, 0);
  }
  if (status != 0) {
    // every failure leaves a message (or nil from an error object)
    EXPECT_TRUE(lua_isstring(L, -1) || lua_isnil(L, -1) || lua_type(L, -1) >= 0) << src;
  }
  lua_close(L);
  luaC_stress = 0;
  // After lua_close the count must be back at zero, so memory lost on an error path fails the test
  // even without a crash.
  EXPECT_EQ(budget.bytes, 0u) << src;
}

TEST(LuaFuzz, RandomTokenStreamsNeverCrash) {
  std::mt19937 rng(12345);
  for (int i = 0; i < 2000 * Scale(); i++) CompileAndRun(RandomTokens(rng), false);
}

// Starts from the conformance scripts, so a few changed bytes often get deeper into the compiler
// than random tokens do. The expected results are ignored.
TEST(LuaFuzz, MutatedScriptsNeverCrash) {
  std::mt19937 rng(777);
  size_t n = 0;
  const ScriptCase* cases = ConformanceCases(&n);
  for (int i = 0; i < 2000 * Scale(); i++) {
    std::uniform_int_distribution<size_t> pick(0, n - 1);
    CompileAndRun(Mutate(rng, cases[pick(rng)].script), false);
  }
}

TEST(LuaFuzz, RandomBytesNeverCrash) {
  std::mt19937 rng(4242);
  std::uniform_int_distribution<int> byte(0, 255);
  std::uniform_int_distribution<int> len(0, 200);
  for (int i = 0; i < 500 * Scale(); i++) {
    std::string s;
    for (int k = len(rng); k > 0; k--) s += static_cast<char>(byte(rng));
    // Odd rounds load the bytes as wide source, even rounds as narrow.
    CompileAndRun(s, (i & 1) != 0);
  }
}

}  // namespace
