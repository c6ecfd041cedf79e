// Seven script workloads (bench/lua/*.lua) run whole, as separate processes,
// through our runtime and, when they are on the PATH, through the stock
// `lua5.1` and `lua5.4` in the same run: every side gets the same number of
// runs, interleaved, and every output must agree with ours byte for byte.
// The workloads are Lua 5.0 code: lua5.4 gets the two functions it renamed
// (table.getn, math.mod) defined on its command line. Reports the median wall
// time of each side, the ratios of processor time (user + system of the child,
// which a busy machine disturbs less) ours / peer, and each side's peak
// resident memory. Our side is the small interpreter program bench_lua_run,
// built beside this one; every side is started through bench_lua_peak, which
// reports the peak memory.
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

const char* const kWorkloads[] = {"fib", "loop", "tables", "strings", "closures", "objects", "effect"};
constexpr int kRuns = 5;  // runs of each side per workload; medians are reported

std::string ScriptPath(const std::string& name) { return std::string(QO_BENCH_LUA_DIR) + "/" + name + ".lua"; }

struct RunResult {
  bool ok = false;
  std::string output;
  double seconds = 0;  // wall time
  double cpuSeconds = 0;  // user + system time of the child
  double peakKb = 0;  // largest resident set of the child
};

// this program's folder, where the benchmark's other programs are built
std::string OwnFolder() {
  char buf[4096];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  std::string self = n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
  return self.substr(0, self.find_last_of('/') + 1);
}

std::string ReadAll(int fd) {
  std::string text;
  char buf[65536];
  ssize_t n;
  while ((n = read(fd, buf, sizeof buf)) > 0) text.append(buf, static_cast<size_t>(n));
  close(fd);
  return text;
}

// Runs argv (no shell) through bench_lua_peak, collects its standard output,
// times the whole run and reads the peak memory the helper reports.
RunResult RunProcess(const std::vector<std::string>& args) {
  RunResult r;
  static const std::string helper = OwnFolder() + "bench_lua_peak";
  std::vector<char*> argv = {const_cast<char*>(helper.c_str())};
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  int out[2], report[2];
  if (pipe(out) != 0) return r;
  if (pipe(report) != 0) {
    close(out[0]);
    close(out[1]);
    return r;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, report[1], 3);
  for (int fd : {out[0], out[1], report[0], report[1]}) {
    if (fd != 1 && fd != 3) posix_spawn_file_actions_addclose(&actions, fd);
  }
  auto start = std::chrono::steady_clock::now();
  pid_t pid;
  int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  close(report[1]);
  if (spawned != 0) {
    close(out[0]);
    close(report[0]);
    return r;
  }
  r.output = ReadAll(out[0]);  // the script's output is read first: it may fill the pipe
  std::string peak = ReadAll(report[0]);
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // the helper's own time is a fork and a wait: next to nothing
  r.cpuSeconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                 static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  r.peakKb = atof(peak.c_str());
  r.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0 && !peak.empty();
  return r;
}

// our interpreter program
std::string RunnerPath() { return OwnFolder() + "bench_lua_run"; }

// The program `name` on the PATH, or "" when it is not installed.
std::string OnPath(const std::string& name) {
  const char* path = getenv("PATH");
  std::stringstream dirs(path ? path : "");
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    std::string candidate = (dir.empty() ? "." : dir) + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return "";
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  size_t n = v.size();
  return n == 0 ? 0 : (n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2);
}

// A stock interpreter run beside ours.
struct Peer {
  std::string name;
  std::vector<std::string> prelude;  // arguments before the script's path
  std::string path;  // "" when not installed
  std::vector<double> wall, cpu, peak;
};

std::vector<Peer> Peers() {
  std::vector<Peer> peers = {
      {"lua5.1", {}, "", {}, {}, {}},
      {"lua5.4", {"-e", "table.getn = function(t) return #t end; math.mod = math.fmod"}, "", {}, {}, {}},
  };
  for (Peer& p : peers) p.path = OnPath(p.name);
  return peers;
}

void BM_Workload(benchmark::State& state, const std::string& name) {
  const std::string script = ScriptPath(name);
  const std::string runner = RunnerPath();
  std::vector<Peer> peers = Peers();
  std::vector<double> ours, oursCpu, oursPeak;
  for (auto _ : state) {
    RunResult mine = RunProcess({runner, script});
    if (!mine.ok || mine.output.empty()) {
      state.SkipWithError(("our runtime failed on " + script).c_str());
      return;
    }
    state.SetIterationTime(mine.seconds);
    ours.push_back(mine.seconds);
    oursCpu.push_back(mine.cpuSeconds);
    oursPeak.push_back(mine.peakKb);
    for (Peer& p : peers) {
      if (p.path.empty()) continue;
      std::vector<std::string> args = {p.path};
      args.insert(args.end(), p.prelude.begin(), p.prelude.end());
      args.push_back(script);
      RunResult run = RunProcess(args);
      if (!run.ok) {
        state.SkipWithError((p.name + " failed on " + script).c_str());
        return;
      }
      if (run.output != mine.output) {
        state.SkipWithError(("outputs of ours and " + p.name + " differ on " + script).c_str());
        return;
      }
      p.wall.push_back(run.seconds);
      p.cpu.push_back(run.cpuSeconds);
      p.peak.push_back(run.peakKb);
    }
  }
  state.counters["ours_ms"] = Median(ours) * 1000;
  state.counters["ours_kb"] = Median(oursPeak);
  std::string missing;
  for (const Peer& p : peers) {
    if (p.wall.empty()) {
      missing += (missing.empty() ? "" : ", ") + p.name;
      continue;
    }
    state.counters[p.name + "_ms"] = Median(p.wall) * 1000;
    state.counters[p.name + "_kb"] = Median(p.peak);
    // processor time and peak memory, ours over the peer's
    state.counters["cpu_x" + p.name.substr(3)] = Median(oursCpu) / Median(p.cpu);
    state.counters["kb_x" + p.name.substr(3)] = Median(oursPeak) / Median(p.peak);
  }
  if (!missing.empty()) state.SetLabel(missing + " not installed: no peer");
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
