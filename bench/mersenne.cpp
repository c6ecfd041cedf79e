// TMersenneTwister::Next against the standard library's MT19937 in the same run.
#include <benchmark/benchmark.h>

#include <random>

#include "core/base/tmersennetwister.h"

namespace {

void BM_TMersenneTwisterNext(benchmark::State& state) {
  TMersenneTwister mt;
  mt.Seed(5489);
  for (auto _ : state) benchmark::DoNotOptimize(mt.Next());
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TMersenneTwisterNext);

void BM_StdMt19937(benchmark::State& state) {
  std::mt19937 mt(5489);
  for (auto _ : state) benchmark::DoNotOptimize(mt());
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_StdMt19937);

// A block of draws, as a particle system seeding many particles at once.
void BM_TMersenneTwisterBlock(benchmark::State& state) {
  TMersenneTwister mt;
  mt.Seed(5489);
  for (auto _ : state) {
    u32 sum = 0;
    for (int i = 0; i < 1024; ++i) sum += mt.Next();
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * 1024);
}
BENCHMARK(BM_TMersenneTwisterBlock);

void BM_StdMt19937Block(benchmark::State& state) {
  std::mt19937 mt(5489);
  for (auto _ : state) {
    std::uint32_t sum = 0;
    for (int i = 0; i < 1024; ++i) sum += std::uint32_t(mt());
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * 1024);
}
BENCHMARK(BM_StdMt19937Block);

}  // namespace
