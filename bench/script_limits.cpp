// How far past a script time limit a long library call runs before it is stopped: each
// line, which only its limit ends, runs under the editor's load limit (2 s) and a tick's
// limit (250 ms). The figure that matters is the counter past_limit_ms (the run's length
// minus the limit, in the thread's CPU time, which the limit counts; wall_ms beside it);
// the time is that of one run. A line its limit did not stop is an error, and the
// program then exits with status 1.
#include <benchmark/benchmark.h>

#include <time.h>

#include <chrono>
#include <cstdio>

#include "core/script/script.h"
#include "core/script/scriptbudget.h"
#include "lua/lib/lualib.h"

namespace {

int gNotStopped = 0;

double ThreadCpuMs() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return double(now.tv_sec) * 1000 + double(now.tv_nsec) / 1e6;
}

struct TLongCall {
  const char* prepare;  // run without a limit
  const char* call;     // run under the limit
};

void RunPastLimit(benchmark::State& state, const TLongCall& call) {
  const u32 limitMs = static_cast<u32>(state.range(0));
  for (auto _ : state) {
    TScript script;
    luaopen_math(script.GetState());  // as the particle scripts have it
    lua_settop(script.GetState(), 0);
    script.DoLuaString(call.prepare);
    const auto start = std::chrono::steady_clock::now();
    const double cpuStart = ThreadCpuMs();
    bool stopped = false;
    {
      TScriptBudget budget(script.GetState(), limitMs);
      script.DoLuaString(call.call);
      stopped = budget.IsExceeded();
    }
    const double ms = ThreadCpuMs() - cpuStart;
    const double wallMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime(wallMs / 1000);
    state.counters["past_limit_ms"] = ms - limitMs;
    state.counters["wall_ms"] = wallMs;
    if (!stopped) {
      // Its work ended (or failed) before the limit: the row measured no stop at all.
      state.SkipWithError("not stopped");
      ++gNotStopped;
    }
  }
}

// Each line is a loop of many calls of megabytes each, which only the limit ends in any
// build (a few seconds of work would end before the editor's 2 s in a fast one), and none
// holds more than a few tens of megabytes, far below the state's memory ceiling (a
// refused allocation would end the line before the limit).
const TLongCall kRep{"", "for i = 1, 1e6 do local s = string.rep('x', 16777216) end"};
const TLongCall kRepLong{"p = string.rep('xy', 524288)", "for i = 1, 1e6 do local s = string.rep(p, 16) end"};
const TLongCall kFind{"s = string.rep('a', 1048576) p = string.rep('a', 524288) .. 'b'",
                      "for i = 1, 1e6 do string.find(s, p, 1, true) end"};
const TLongCall kFindShort{"s = string.rep('a', 16777216) p = string.rep('a', 30) .. 'b'",
                           "for i = 1, 1e6 do string.find(s, p, 1, true) end"};
const TLongCall kGsub{"r = string.rep('y', 4096) x = string.rep('x', 4096)",
                      "for i = 1, 1e6 do local s = string.gsub(x, 'x', r) end"};
const TLongCall kFormat{"s = string.rep('x\\0', 2097152)", "for i = 1, 1e6 do local r = string.format('%q', s) end"};
const TLongCall kConcat{"t = {} for i = 1, 262144 do t[i] = i end",
                        "for i = 1, 1e6 do local r = table.concat(t, string.rep('-', 64)) end"};
const TLongCall kSort{"t = {} for i = 1, 1e6 do t[i] = math.mod(i * 7919, 1e6) end",
                      "for i = 1, 1e6 do table.sort(t) end"};
const TLongCall kDots{"s = string.rep('x', 4194304)",
                      "for i = 1, 1e6 do local r = s .. s .. s .. s .. s .. s .. s .. s end"};

// Compiling, the pattern matcher's loops, escape resolution and the plain-search table.
const TLongCall kLoadstring{"src = string.rep('x = x + 1 ', 1677722)", "for i = 1, 1e6 do local f = loadstring(src) end"};
const TLongCall kAndChain{"src = 'return ' .. string.rep('a and ', 100000) .. 'a'",
                          "for i = 1, 1e6 do local f = loadstring(src) end"};
const TLongCall kRepetitionScan{"s = string.rep('a', 16777216)", "for i = 1, 1e6 do string.find(s, '.*') end"};
const TLongCall kBalance{"s = '(' .. string.rep('x', 16777216)", "for i = 1, 1e6 do string.find(s, '^%b()') end"};
const TLongCall kLualex{"s = string.rep('\\n', 8388608)", "for i = 1, 1e6 do local r = string.lualex(s, 0) end"};
const TLongCall kSearchTable{"p = string.rep('a', 16777216) .. 'b' s = p",
                             "for i = 1, 1e6 do string.find(s, p, 1, true) end"};

void BM_PastLimit_Loadstring(benchmark::State& state) { RunPastLimit(state, kLoadstring); }
void BM_PastLimit_AndChain(benchmark::State& state) { RunPastLimit(state, kAndChain); }
void BM_PastLimit_RepetitionScan(benchmark::State& state) { RunPastLimit(state, kRepetitionScan); }
void BM_PastLimit_Balance(benchmark::State& state) { RunPastLimit(state, kBalance); }
void BM_PastLimit_Lualex(benchmark::State& state) { RunPastLimit(state, kLualex); }
void BM_PastLimit_SearchTable(benchmark::State& state) { RunPastLimit(state, kSearchTable); }

void BM_PastLimit_Rep(benchmark::State& state) { RunPastLimit(state, kRep); }
void BM_PastLimit_RepLongPiece(benchmark::State& state) { RunPastLimit(state, kRepLong); }
void BM_PastLimit_PlainFind(benchmark::State& state) { RunPastLimit(state, kFind); }
void BM_PastLimit_PlainFindShortNeedle(benchmark::State& state) { RunPastLimit(state, kFindShort); }
void BM_PastLimit_Gsub(benchmark::State& state) { RunPastLimit(state, kGsub); }
void BM_PastLimit_Format(benchmark::State& state) { RunPastLimit(state, kFormat); }
void BM_PastLimit_TableConcat(benchmark::State& state) { RunPastLimit(state, kConcat); }
void BM_PastLimit_TableSort(benchmark::State& state) { RunPastLimit(state, kSort); }
void BM_PastLimit_Concatenation(benchmark::State& state) { RunPastLimit(state, kDots); }

#define PAST_LIMIT(name) \
  BENCHMARK(name)->Arg(2000)->Arg(250)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond)
PAST_LIMIT(BM_PastLimit_Rep);
PAST_LIMIT(BM_PastLimit_RepLongPiece);
PAST_LIMIT(BM_PastLimit_PlainFind);
PAST_LIMIT(BM_PastLimit_PlainFindShortNeedle);
PAST_LIMIT(BM_PastLimit_Gsub);
PAST_LIMIT(BM_PastLimit_Format);
PAST_LIMIT(BM_PastLimit_TableConcat);
PAST_LIMIT(BM_PastLimit_TableSort);
PAST_LIMIT(BM_PastLimit_Concatenation);
PAST_LIMIT(BM_PastLimit_Loadstring);
PAST_LIMIT(BM_PastLimit_AndChain);
PAST_LIMIT(BM_PastLimit_RepetitionScan);
PAST_LIMIT(BM_PastLimit_Balance);
PAST_LIMIT(BM_PastLimit_Lualex);
PAST_LIMIT(BM_PastLimit_SearchTable);

}  // namespace

// A row that was not stopped fails the run.
int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (gNotStopped > 0) {
    std::fprintf(stderr, "script_limits: %d row(s) not stopped by their limit\n", gNotStopped);
    return 1;
  }
  return 0;
}
