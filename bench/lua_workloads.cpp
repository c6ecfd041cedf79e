// Six script workloads (bench/lua/*.lua) run whole, as separate processes,
// through our runtime and, when a stock `lua5.1` is on the PATH, through it in
// the same run: both get the same number of runs, interleaved, and their
// outputs must agree byte for byte. Reports the median wall time of each, the
// ratio ours / stock, and the same ratio of processor time (user + system of
// the child), which a busy machine disturbs less. Our side is the small
// interpreter program bench_lua_run, built beside this one.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

const char* const kWorkloads[] = {"fib", "loop", "tables", "strings", "closures", "objects"};
constexpr int kRuns = 5;  // runs of each side per workload; medians are reported

std::string ScriptPath(const std::string& name) { return std::string(QO_BENCH_LUA_DIR) + "/" + name + ".lua"; }

struct RunResult {
  bool ok = false;
  std::string output;
  double seconds = 0;  // wall time
  double cpuSeconds = 0;  // user + system time of the child
};

// Spawns argv (no shell), collects its standard output and times the whole run.
RunResult RunProcess(const std::vector<std::string>& args) {
  RunResult r;
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  int fds[2];
  if (pipe(fds) != 0) return r;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  posix_spawn_file_actions_addclose(&actions, fds[1]);
  auto start = std::chrono::steady_clock::now();
  pid_t pid;
  int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  if (spawned != 0) {
    close(fds[0]);
    return r;
  }
  char buf[65536];
  ssize_t n;
  while ((n = read(fds[0], buf, sizeof buf)) > 0) r.output.append(buf, static_cast<size_t>(n));
  close(fds[0]);
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  r.cpuSeconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                 static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  r.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return r;
}

// our interpreter program, in this program's folder
std::string RunnerPath() {
  char buf[4096];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  std::string self = n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
  return self.substr(0, self.find_last_of('/') + 1) + "bench_lua_run";
}

// The stock interpreter on the PATH, or "" when it is not installed.
std::string StockLua() {
  const char* path = getenv("PATH");
  std::stringstream dirs(path ? path : "");
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    std::string candidate = (dir.empty() ? "." : dir) + "/lua5.1";
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return "";
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  size_t n = v.size();
  return n == 0 ? 0 : (n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2);
}

void BM_Workload(benchmark::State& state, const std::string& name) {
  const std::string script = ScriptPath(name);
  const std::string runner = RunnerPath();
  const std::string stock = StockLua();
  std::vector<double> ours, theirs, oursCpu, theirsCpu;
  for (auto _ : state) {
    RunResult mine = RunProcess({runner, script});
    if (!mine.ok || mine.output.empty()) {
      state.SkipWithError(("our runtime failed on " + script).c_str());
      return;
    }
    state.SetIterationTime(mine.seconds);
    ours.push_back(mine.seconds);
    oursCpu.push_back(mine.cpuSeconds);
    if (stock.empty()) continue;
    RunResult peer = RunProcess({stock, script});
    if (!peer.ok) {
      state.SkipWithError(("lua5.1 failed on " + script).c_str());
      return;
    }
    if (peer.output != mine.output) {
      state.SkipWithError(("outputs differ on " + script).c_str());
      return;
    }
    theirs.push_back(peer.seconds);
    theirsCpu.push_back(peer.cpuSeconds);
  }
  double oursMs = Median(ours) * 1000;
  state.counters["ours_ms"] = oursMs;
  if (!theirs.empty()) {
    double stockMs = Median(theirs) * 1000;
    state.counters["lua5.1_ms"] = stockMs;
    state.counters["ratio"] = oursMs / stockMs;
    state.counters["cpu_ratio"] = Median(oursCpu) / Median(theirsCpu);
  } else {
    state.SetLabel("lua5.1 not installed: no peer");
  }
}

}  // namespace

int main(int argc, char** argv) {
  for (const char* name : kWorkloads) {
    benchmark::RegisterBenchmark((std::string("BM_Workload/") + name).c_str(), BM_Workload, std::string(name))
        ->Iterations(kRuns)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
