// The editor's start-up against a bare toolkit program (bench_startup_peer) that opens a
// frame and paints one 800 x 600 image. Each run starts the program, as a user would, and
// ends when its first frame is drawn: the editor's canvas paint with the engine's frame, the
// peer's paint of its image (both note that moment through KESTRIX_FIRST_FRAME_FILE). The
// programs take turns on the display named by DISPLAY (run it under xvfb-run), the editor
// with a game folder stored so that it starts straight on its built-in effect. The editor
// keeps the toolkit from probing OpenGL as the display opens (GDK_GL=disable while it
// starts); the peer runs as it is and, a third program, with that setting too.
//   bench_startup [--runs N] [--before EDITOR]
// --before measures another build of the editor (one that notes its first frame) in the
// same run, as "before".
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "firstframe.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

struct TProgram {
  const char* name;
  const char* path;
  std::vector<std::string> extraEnv;
  std::vector<double> wallMs, cpuMs;
};

long long MonotonicNs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1000000000LL + t.tv_nsec;
}

std::string LoadAverage() {
  std::ifstream in("/proc/loadavg");
  std::string one, five, fifteen;
  in >> one >> five >> fifteen;
  return one + " " + five + " " + fifteen;
}

// A user's folders, all in the benchmark's own folder: the editor finds its game folder
// stored there and asks nothing.
std::vector<std::string> Environment(const fs::path& dir) {
  for (const char* sub : {"home", "config", "runtime", "lock", "game/assets"}) fs::create_directories(dir / sub);
  fs::permissions(dir / "runtime", fs::perms::owner_all);
  std::ofstream(dir / "config" / "kestrix.conf") << "AssetPath=" << (dir / "game" / "assets").string() << "/\n";
  const std::string replaced[] = {"HOME=", "XDG_CONFIG_HOME=", "XDG_RUNTIME_DIR=", "QO_LOCK_DIR=", "GDK_GL=",
                                  std::string(kFirstFrameFileVariable) + "="};
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    if (std::none_of(std::begin(replaced), std::end(replaced), [&](const std::string& r) { return entry.rfind(r, 0) == 0; }))
      env.push_back(entry);
  }
  env.push_back("HOME=" + (dir / "home").string());
  env.push_back("XDG_CONFIG_HOME=" + (dir / "config").string());
  env.push_back("XDG_RUNTIME_DIR=" + (dir / "runtime").string());
  env.push_back("QO_LOCK_DIR=" + (dir / "lock").string());
  env.push_back(std::string(kFirstFrameFileVariable) + "=" + (dir / "frame").string());
  return env;
}

// One start of the program, to its first drawn frame; false (with what it printed) when
// it ended or drew nothing within 60 seconds.
bool RunOnce(TProgram& program, const fs::path& dir, std::vector<std::string> env, bool keep) {
  const fs::path frame = dir / "frame";
  fs::remove(frame);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, (dir / "out.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, (dir / "err.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  std::string path = program.path;
  char* argv[] = {path.data(), nullptr};
  env.insert(env.end(), program.extraEnv.begin(), program.extraEnv.end());
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  pid_t pid = 0;
  const long long start = MonotonicNs();
  const int rc = posix_spawn(&pid, program.path, &actions, nullptr, argv, envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    std::fprintf(stderr, "%s did not start: %s\n", program.name, std::strerror(rc));
    return false;
  }
  long long wall = 0, cpu = 0;
  bool drawn = false, ended = false;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!drawn && !ended && std::chrono::steady_clock::now() < until) {
    std::ifstream in(frame);
    drawn = bool(in >> wall >> cpu);
    ended = !drawn && waitpid(pid, nullptr, WNOHANG) == pid;
    if (!drawn && !ended) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  if (!ended) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
  if (!drawn) {
    std::ifstream err(dir / "err.txt");
    std::stringstream text;
    text << err.rdbuf();
    std::fprintf(stderr, "%s drew no frame (%s):\n%s\n", program.name, ended ? "it ended" : "60 s passed",
                 text.str().c_str());
    return false;
  }
  if (keep) {
    program.wallMs.push_back(double(wall - start) / 1e6);
    program.cpuMs.push_back(double(cpu) / 1e6);
  }
  return true;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 15;
  const char* before = nullptr;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc) {
      runs = std::max(1, std::atoi(argv[++i]));
    } else if (std::strcmp(argv[i], "--before") == 0 && i + 1 < argc) {
      before = argv[++i];
    } else {
      std::fprintf(stderr, "usage: bench_startup [--runs N] [--before EDITOR]\n");
      return 2;
    }
  }
  if (!std::getenv("DISPLAY")) {
    std::fprintf(stderr, "bench_startup: no DISPLAY; run it under xvfb-run -a -s \"-screen 0 1600x1200x24\"\n");
    return 2;
  }
  char pattern[] = "/tmp/bench_startup.XXXXXX";
  if (!mkdtemp(pattern)) {
    std::perror("bench_startup: mkdtemp");
    return 1;
  }
  const fs::path dir = pattern;
  const std::vector<std::string> env = Environment(dir);
  TProgram editor{"editor", KESTRIX_EXE, {}, {}, {}};
  TProgram peer{"peer", PEER_EXE, {}, {}, {}};
  TProgram peerNoGl{"peer_nogl", PEER_EXE, {"GDK_GL=disable"}, {}, {}};
  TProgram earlier{"before", before, {}, {}, {}};
  std::vector<TProgram*> programs{&editor, &peer, &peerNoGl};
  if (before) programs.push_back(&earlier);
  const int count = int(programs.size());
  const std::string loadBefore = LoadAverage();
  // One start of each first, unmeasured: the files they read are then in the page cache.
  bool ok = true;
  for (TProgram* p : programs) ok = ok && RunOnce(*p, dir, env, false);
  for (int i = 0; ok && i < runs; ++i) {
    // Each round in another order, so that none always runs just after the same one.
    for (int k = 0; ok && k < count; ++k) ok = RunOnce(*programs[(i + k) % count], dir, env, true);
  }
  const std::string loadAfter = LoadAverage();
  fs::remove_all(dir);
  if (!ok) return 1;
  std::printf("%d runs each; load average before %s, after %s\n", runs, loadBefore.c_str(), loadAfter.c_str());
  std::printf("%-10s %12s %12s %12s %14s\n", "program", "median ms", "min ms", "max ms", "median cpu ms");
  for (const TProgram* p : programs)
    std::printf("%-10s %12.1f %12.1f %12.1f %14.1f\n", p->name, Median(p->wallMs),
                *std::min_element(p->wallMs.begin(), p->wallMs.end()), *std::max_element(p->wallMs.begin(), p->wallMs.end()),
                Median(p->cpuMs));
  for (const TProgram* p : {&peer, &peerNoGl})
    std::printf("x_%s (editor's median over the %s's): wall %.2f, cpu %.2f\n", p->name, p->name,
                Median(editor.wallMs) / Median(p->wallMs), Median(editor.cpuMs) / Median(p->cpuMs));
  return 0;
}
