// Script runtime throughput: instructions per second on small loops (with the
// same loop in plain C++ as the peer) and compile speed on a large script.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

#include "lua/core/lua.h"

namespace {

// Reader state for one lua_load call. It borrows the text, which has to outlive the load.
struct Source {
  const std::string* text;
  bool done;
};

// lua_load keeps asking for pieces until it gets null or a zero size, so the whole text goes out
// as one piece and done turns the second request into the end of input.
const char* ReadSource(lua_State*, void* ud, size_t* size) {
  Source* s = static_cast<Source*>(ud);
  if (s->done) return nullptr;
  s->done = true;
  *size = s->text->size();
  return s->text->data();
}

// Leaves one value on the stack, the compiled chunk or an error message, which the caller has to
// call or pop. The "=" makes messages show the name as plain "bench".
int Load(lua_State* L, const std::string& text) {
  Source s{&text, false};
  return lua_load(L, ReadSource, &s, "=bench");
}

// A global because the hook's signature carries no user pointer. CountInstructions zeroes it
// before each count.
long gInstructions;
void CountInstruction(lua_State*, lua_Debug*) { gInstructions++; }

// instructions one run of the chunk executes (counted once, outside timing)
long CountInstructions(const std::string& text) {
  lua_State* L = lua_open();
  Load(L, text);
  gInstructions = 0;
  // A count of 1 fires the hook at every instruction. It is set after Load, on a state closed
  // straight afterwards, so the timed state never pays for it.
  lua_sethook(L, CountInstruction, LUA_MASKCOUNT, 1);
  lua_pcall(L, 0, 0, 0);
  lua_close(L);
  return gInstructions;
}

void RunScript(benchmark::State& state, const std::string& text) {
  long perRun = CountInstructions(text);
  lua_State* L = lua_open();
  for (auto _ : state) {
    // lua_pcall consumes the chunk, so each iteration compiles it again and that small cost is
    // part of the timing.
    Load(L, text);
    if (lua_pcall(L, 0, 0, 0) != 0) {
      // The message belongs to the state, so it is handed over before lua_close.
      state.SkipWithError(lua_tostring(L, -1));
      break;
    }
  }
  // The library multiplies the value by the iterations and divides by the time: 400,000
  // instructions over 50 iterations in one second would show 20M/s.
  state.counters["instr/s"] =
      benchmark::Counter(static_cast<double>(perRun), benchmark::Counter::kIsIterationInvariantRate);
  lua_close(L);
}

const int kLoop = 100000;

void BM_ScriptArithmeticLoop(benchmark::State& state) {
  RunScript(state, "local s = 0 for i = 1, " + std::to_string(kLoop) + " do s = s + i * 2 - 1 end");
}
BENCHMARK(BM_ScriptArithmeticLoop);

void BM_CppArithmeticLoop(benchmark::State& state) {
  for (auto _ : state) {
    double s = 0;
    for (int i = 1; i <= kLoop; i++) {
      s = s + i * 2.0 - 1;
      // Forces each sum to be produced, so the compiler can't drop the loop.
      benchmark::DoNotOptimize(s);
    }
  }
}
BENCHMARK(BM_CppArithmeticLoop);

void BM_ScriptBitLoop(benchmark::State& state) {
  RunScript(state, "local s = 0 for i = 1, " + std::to_string(kLoop) + " do s = (s ^ i) & 65535 | (i << 3) end");
}
BENCHMARK(BM_ScriptBitLoop);

void BM_ScriptFunctionCalls(benchmark::State& state) {
  RunScript(state, "local function f(a) return a + 1 end local x = 0 for i = 1, " + std::to_string(kLoop) +
                       " do x = f(x) end");
}
BENCHMARK(BM_ScriptFunctionCalls);

int NativeAdd(lua_State* L) {
  lua_pushnumber(L, lua_tonumber(L, 1) + 1);
  return 1;
}

void BM_ScriptNativeCalls(benchmark::State& state) {
  // Copying the global into a local first keeps a global lookup out of every pass.
  std::string text = "local f = add local x = 0 for i = 1, " + std::to_string(kLoop) + " do x = f(x) end";
  lua_State* L = lua_open();
  // RunScript opens its own states, which would lack "add", hence the separate loop here.
  lua_register(L, "add", NativeAdd);
  for (auto _ : state) {
    Load(L, text);
    lua_pcall(L, 0, 0, 0);
  }
  state.counters["calls/s"] =
      benchmark::Counter(static_cast<double>(kLoop), benchmark::Counter::kIsIterationInvariantRate);
  lua_close(L);
}
BENCHMARK(BM_ScriptNativeCalls);

void BM_ScriptTableReadWrite(benchmark::State& state) {
  RunScript(state, "local t = {} for i = 1, " + std::to_string(kLoop) +
                       " do t[i] = i end local s = 0 for i = 1, " + std::to_string(kLoop) +
                       " do s = s + t[i] end local h = {} for i = 1, 1000 do h['k' .. i] = i end "
                       "for r = 1, 20 do for i = 1, 1000 do s = s + h.k500 end end");
}
BENCHMARK(BM_ScriptTableReadWrite);

void BM_ScriptStringConcat(benchmark::State& state) {
  // With i = 3 the string is 'item3/6'; there are 25,000 passes.
  RunScript(state, "local s for i = 1, " + std::to_string(kLoop / 4) + " do s = 'item' .. i .. '/' .. (i * 2) end");
}
BENCHMARK(BM_ScriptStringConcat);

void BM_CppStringConcat(benchmark::State& state) {
  for (auto _ : state) {
    std::string s;
    for (int i = 1; i <= kLoop / 4; i++) {
      s = "item" + std::to_string(i) + "/" + std::to_string(i * 2);
      benchmark::DoNotOptimize(s);
    }
  }
}
BENCHMARK(BM_CppStringConcat);

// The number in each function's name and strings keeps them distinct across the 2,000 functions.
// The text is only compiled, never run.
std::string LargeScript() {
  std::string s;
  for (int f = 0; f < 2000; f++) {
    std::string n = std::to_string(f);
    s += "function fn" + n + "(a, b, c)\n";
    s += "  local t = {&4 x = a, y = b, " + n + ", 'text" + n + "', L\"wide" + n + "\"}\n";
    s += "  for i = 1, 10 do\n    if i == 3 then continue end\n";
    s += "    t.x = t.x + (i << 2) * b - c / 3 .. ''\n  end\n";
    s += "  while a < b do a = a + 1 if a > 100 then break end end\n";
    s += "  return t, a and b or c, function() return t.x end\nend\n";
  }
  return s;
}

void BM_CompileLargeScript(benchmark::State& state) {
  std::string text = LargeScript();
  lua_State* L = lua_open();
  for (auto _ : state) {
    if (Load(L, text) != 0) {
      state.SkipWithError(lua_tostring(L, -1));
      break;
    }
    // Drops the compiled chunk, which would otherwise add a stack slot per iteration.
    lua_pop(L, 1);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
  state.counters["lines/s"] =
      benchmark::Counter(2000.0 * 7, benchmark::Counter::kIsIterationInvariantRate);
  lua_close(L);
}
BENCHMARK(BM_CompileLargeScript);

}  // namespace
