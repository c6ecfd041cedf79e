#include "guiharness.h"

#include "screengrab.h"
#include "testfolder.h"

#include <wx/image.h>
#include <wx/log.h>

#include <errno.h>
#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

extern char** environ;

namespace kestrix_gui {

using namespace std::chrono_literals;

// The X clients' own words ("unable to open display", "Can't open display"), openbox's
// ("Failed to open the display") and the toolkit's ("cannot open display").
bool SaysDisplayRefused(const std::string& words) {
  std::string lower = words;
  for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
  return lower.find("open display") != std::string::npos || lower.find("open the display") != std::string::npos;
}

namespace {

// Runs a shell command once; its stderr goes to a file in memory.
TClientRun RunOnce(const std::string& command) {
  TClientRun run;
  int out[2];
  const int err = memfd_create("x-client-stderr", MFD_CLOEXEC);
  if (err < 0 || pipe2(out, O_CLOEXEC) != 0) {
    if (err >= 0) close(err);
    run.err = "no pipe for the command";
    return run;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err, 2);
  char shell[] = "/bin/sh", dashC[] = "-c";
  std::string text = command;
  char* argv[] = {shell, dashC, text.data(), nullptr};
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, shell, &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  char buffer[4096];
  for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) != 0;)
    if (n > 0) run.out.append(buffer, size_t(n));
    else if (errno != EINTR) break;
  close(out[0]);
  int status = 0;
  if (rc == 0) {
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  } else {
    run.err = "the shell did not start";
  }
  lseek(err, 0, SEEK_SET);
  for (ssize_t n; (n = read(err, buffer, sizeof buffer)) > 0;) run.err.append(buffer, size_t(n));
  close(err);
  return run;
}

}  // namespace

TClientRun RunXClients(const std::string& command) {
  constexpr int kTries = 4;
  for (int attempt = 1;; ++attempt) {
    TClientRun run = RunOnce(command);
    if (!SaysDisplayRefused(run.err)) return run;
    if (attempt == kTries) {
      std::fprintf(stderr, "The display refused \"%s\" %d times:\n%s\n", command.c_str(), kTries, run.err.c_str());
      return run;
    }
    std::this_thread::sleep_for(200ms * attempt);
  }
}

std::string Shell(const std::string& command) { return RunXClients(command).out; }

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void Spill(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

bool IsGameBackground(uint32_t c) {
  const int r = int(c >> 16 & 0xFF), g = int(c >> 8 & 0xFF), b = int(c & 0xFF);
  return r == 0 && std::abs(g - 127) <= 1 && std::abs(b - 127) <= 1;
}

TShot TakeShot(const fs::path& file) {
  TShot shot;
  GrabScreen(&shot.width, &shot.height, &shot.pixels);
  // Kept as a plain picture file for a look after a failure.
  std::ofstream out(file, std::ios::binary);
  out << "P6\n" << shot.width << " " << shot.height << "\n255\n";
  std::string row(size_t(shot.width) * 3, '\0');
  for (int y = 0; y < shot.height; ++y) {
    for (int x = 0; x < shot.width; ++x) {
      const uint32_t c = shot.At(x, y);
      row[size_t(x) * 3] = char(c >> 16), row[size_t(x) * 3 + 1] = char(c >> 8), row[size_t(x) * 3 + 2] = char(c);
    }
    out << row;
  }
  return shot;
}

bool SavePng(const TShot& shot, const fs::path& file) {
  int w = 0, h = 0;
  for (int y = 0; y < shot.height; ++y)
    for (int x = 0; x < shot.width; ++x)
      if (shot.At(x, y) != 0) w = std::max(w, x + 1), h = std::max(h, y + 1);
  if (w == 0) return false;
  if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler);
  wxImage image(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const uint32_t c = shot.At(x, y);
      image.SetRGB(x, y, (c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF);
    }
  return image.SaveFile(file.string(), wxBITMAP_TYPE_PNG);
}

std::vector<std::pair<int, int>> FindToolPlaces(const TShot& shot, const char* name, int rows) {
  std::vector<std::pair<int, int>> found;
  std::string file = name;
  for (char& c : file) c = char(std::tolower(static_cast<unsigned char>(c)));
  if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler);
  wxLogNull quiet;
  wxImage picture;
  if (!picture.LoadFile(KESTRIX_SOURCE_DIR "/utilities/pictures/" + file + ".png", wxBITMAP_TYPE_PNG)) return found;
  // The picture's opaque pixels, as the screen shows them.
  std::vector<std::pair<std::pair<int, int>, uint32_t>> opaque;
  for (int y = 0; y < picture.GetHeight(); ++y)
    for (int x = 0; x < picture.GetWidth(); ++x)
      if (!picture.HasAlpha() || picture.GetAlpha(x, y) == 255)
        opaque.push_back({{x, y}, uint32_t(picture.GetRed(x, y)) << 16 | uint32_t(picture.GetGreen(x, y)) << 8 |
                                      picture.GetBlue(x, y)});
  for (int top = 0; top + picture.GetHeight() <= std::min(rows, shot.height); ++top)
    for (int left = 0; left + picture.GetWidth() <= shot.width; ++left) {
      bool match = true;
      for (size_t i = 0; i < opaque.size() && match; ++i)
        match = shot.At(left + opaque[i].first.first, top + opaque[i].first.second) == opaque[i].second;
      if (match) found.emplace_back(left, top);
    }
  std::sort(found.begin(), found.end());
  return found;
}

long ChangedPixels(const TShot& before, const TShot& after, const TGeometry& box) {
  if (before.width != after.width || before.height != after.height) return 0;
  long changed = 0;
  for (int y = std::max(box.y, 0); y < std::min(box.y + box.height, after.height); ++y)
    for (int x = std::max(box.x, 0); x < std::min(box.x + box.width, after.width); ++x)
      changed += after.At(x, y) != before.At(x, y);
  return changed;
}

TGeometry ClientGeometryOf(const std::string& window) {
  TGeometry g;
  std::istringstream info(Shell("xwininfo -id " + window + ""));
  for (std::string line; std::getline(info, line);) {
    std::sscanf(line.c_str(), " Absolute upper-left X: %d", &g.x);
    std::sscanf(line.c_str(), " Absolute upper-left Y: %d", &g.y);
    std::sscanf(line.c_str(), " Width: %d", &g.width);
    std::sscanf(line.c_str(), " Height: %d", &g.height);
  }
  return g;
}

TGeometry OuterGeometryOf(const std::string& window) {
  const TGeometry g = ClientGeometryOf(window);
  int left = 0, right = 0, top = 0, bottom = 0;
  const std::string extents = Shell("xprop -id " + window + " _NET_FRAME_EXTENTS");
  const size_t equals = extents.find('=');
  if (equals != std::string::npos) std::sscanf(extents.c_str() + equals + 1, " %d, %d, %d, %d", &left, &right, &top, &bottom);
  return {g.x - left, g.y - top, g.width + left + right, g.height + top + bottom};
}

namespace {

std::vector<std::string> LinesOfKinds(const std::string& err, std::initializer_list<const char*> kinds) {
  std::vector<std::string> lines;
  std::istringstream in(err);
  for (std::string line; std::getline(in, line);)
    for (const char* kind : kinds)
      if (line.find(kind) != std::string::npos) {
        lines.push_back(line.substr(line.find(kind)));
        break;
      }
  return lines;
}

}  // namespace

std::vector<std::string> ToolkitComplaints(const std::string& err) {
  return LinesOfKinds(err, {"Gdk-CRITICAL", "Gtk-CRITICAL", "Gtk-WARNING", "GLib-GObject-CRITICAL", "GLib-GObject-WARNING"});
}

std::vector<std::string> ToolkitCriticals(const std::string& err, bool typedIntoFileChooser) {
  std::vector<std::string> lines =
      LinesOfKinds(err, {"Gdk-CRITICAL", "Gtk-CRITICAL", "GLib-GObject-CRITICAL", "GLib-CRITICAL", "Kestrix-CRITICAL"});
  // Keys typed by xdotool into the file chooser's name field can reach its completion
  // (popup and model) after the chooser dropped it: the toolkit's own race with synthetic input.
  if (typedIntoFileChooser)
    std::erase_if(lines, [](const std::string& line) {
      return line.find("gtk_widget_event: assertion 'WIDGET_REALIZED_FOR_EVENT") != std::string::npos ||
             line.find("gtk_tree_model_get_iter_first: assertion 'GTK_IS_TREE_MODEL") != std::string::npos;
    });
  return lines;
}

namespace {

std::atomic<int> gHeldClickLooks{0};

// A window manager takes a click on a window first (to focus it) and holds the pointer
// until it lets the click through; keys sent meanwhile reach the window before the click.
// The click has reached the window once the display holds no button.
void WaitUntilClickLetThrough() {
  WaitUntil(
      [] {
        if (HeldButtons() == 0) return true;
        ++gHeldClickLooks;
        return false;
      },
      10s);
}

}  // namespace

int HeldClickLooks() { return gHeldClickLooks; }

void Xdotool(const std::string& args) {
  // The display has handled xdotool's input once it has ended: it syncs as it closes.
  Shell("xdotool " + args);
  if (args.find("click") != std::string::npos || args.find("mouseup") != std::string::npos) WaitUntilClickLetThrough();
}

void DoubleClick() {
  FakeDoubleClick();
  WaitUntilClickLetThrough();
}

void MovePointer(int x, int y, const std::string& then) {
  std::istringstream location(Shell("xdotool getmouselocation --shell"));
  int atX = -1, atY = -1;
  for (std::string line; std::getline(location, line);) {
    if (line.rfind("X=", 0) == 0) atX = std::atoi(line.c_str() + 2);
    if (line.rfind("Y=", 0) == 0) atY = std::atoi(line.c_str() + 2);
  }
  const bool there = atX == x && atY == y;
  Xdotool(std::string("mousemove ") + (there ? "" : "--sync ") + std::to_string(x) + " " + std::to_string(y) +
          (then.empty() ? "" : " " + then));
}

std::string FindWindow(const std::string& title) {
  std::string id = Shell("xdotool search --onlyvisible --name '^" + title + "$' | head -1");
  while (!id.empty() && (id.back() == '\n' || id.back() == ' ')) id.pop_back();
  return id;
}

bool IsViewable(const std::string& window) {
  return Shell("xwininfo -id " + window).find("Map State: IsViewable") != std::string::npos;
}

bool HasEnded(pid_t pid) {
  siginfo_t info{};
  // Left to be waited for: WaitExit still reads its code.
  return waitid(P_PID, id_t(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid;
}

std::string WhereItStands(pid_t pid) {
  const fs::path tasks = fs::path("/proc") / std::to_string(pid) / "task";
  std::error_code gone;
  std::string where;
  for (const auto& task : fs::directory_iterator(tasks, gone)) {
    std::string stat = ReadFile(task.path() / "stat");
    const size_t name = stat.find('('), state = stat.rfind(')');
    if (name == std::string::npos || state == std::string::npos || state + 2 >= stat.size()) continue;
    where += stat.substr(name, state - name + 1) + " " + stat[state + 2] + " in " + ReadFile(task.path() / "wchan") + "\n";
  }
  if (where.empty()) return "the process is gone";
  if (RunXClients("command -v gdb").status == 0)
    where += Shell("gdb -p " + std::to_string(pid) + " -batch -ex 'thread apply all bt' 2>&1 | grep '^#\\|^Thread'");
  return where;
}

bool WaitUntil(const std::function<bool()>& done, std::chrono::seconds limit) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(100ms);
  }
  return true;
}

bool PressUntil(const std::string& window, const std::string& keys,
                const std::function<bool()>& taken, std::chrono::seconds wait, int presses) {
  for (int press = 1; press <= presses; ++press) {
    Shell("xdotool windowfocus --sync " + window + " key " + keys);
    if (WaitUntil(taken, wait)) return true;
    std::fprintf(stderr, "\"%s\" to window %s brought nothing (press %d)\n", keys.c_str(), window.c_str(), press);
  }
  return false;
}

namespace {

// The windows of the editor's menus shown now, bottom to top (a submenu above its menu).
std::vector<std::string> ShownMenus() {
  std::vector<std::string> menus;
  std::istringstream ids(Shell("xdotool search --onlyvisible --classname kestrix"));
  for (std::string id; ids >> id;)
    if (Shell("xprop -id " + id + " _NET_WM_WINDOW_TYPE").find("_MENU") != std::string::npos) menus.push_back(id);
  return menus;
}

// The toolkit has handled every event the display sent it before now (the key that
// opened, moved or closed a menu included): it answered a ping sent to the menu's window.
// A menu's window outlives its popping down, so it answers after a key that closed it.
bool ToolkitAnswered(const std::string& menu) { return PingWindow(std::stoul(menu), 10s); }

// The shown menus once some menu is shown and the toolkit answered a ping sent after they
// were seen, the same menus still shown then: each was popped up to its end. A menu of the
// bar takes the keyboard before it is mapped, so keys sent now go to it, and it changes
// next when it takes one (or opens a submenu of a highlighted item by itself). Empty when
// no menu came.
std::vector<std::string> SettledMenus() {
  std::vector<std::string> menus;
  const bool settled = WaitUntil(
      [&] {
        menus = ShownMenus();
        return !menus.empty() && ToolkitAnswered(menus.back()) && ShownMenus() == menus;
      },
      10s);
  return settled ? menus : std::vector<std::string>{};
}

}  // namespace

std::string OpenMenu(const std::string& window, const std::string& keys) {
  PressUntil(window, keys, [] { return !ShownMenus().empty(); }, 8s, 2);
  const std::vector<std::string> menus = SettledMenus();
  return menus.empty() ? std::string() : menus.front();
}

bool MoveInMenu(const std::string& key) {
  const std::vector<std::string> before = SettledMenus();
  if (before.empty()) return false;
  Shell("xdotool key " + key);
  if (!ToolkitAnswered(before.back())) {
    std::fprintf(stderr, "the toolkit did not answer after \"%s\" in a menu\n", key.c_str());
    return false;
  }
  // Up and Down move the highlight within the menu, which stays; Left and Right close a
  // menu of the bar for the next one, which the next step waits for.
  const std::vector<std::string> now = ShownMenus();
  if (key != "Left" && key != "Right") return !now.empty();
  return std::any_of(before.begin(), before.end(),
                     [&](const std::string& menu) { return std::find(now.begin(), now.end(), menu) == now.end(); });
}

bool ActivateMenuItem() {
  if (SettledMenus().empty()) return false;
  Shell("xdotool key Return");
  if (WaitUntil([] { return ShownMenus().empty(); }, 10s)) return true;
  std::fprintf(stderr, "Return in a menu closed no menu\n");
  return false;
}

bool ChooseMenuItem(const std::string& window, const std::string& open, const std::vector<std::string>& moves) {
  if (OpenMenu(window, open).empty()) return false;
  for (const std::string& key : moves)
    if (!MoveInMenu(key)) return false;
  return ActivateMenuItem();
}

std::string EnterSubmenu() {
  // Return on an item with a submenu opens it on its first row, whether or not the menu
  // opened it already by itself (it does a moment after the item is highlighted); Right
  // would go on to the next menu of the bar while that submenu is being shown.
  const std::vector<std::string> before = SettledMenus();
  if (before.empty()) return "";
  Shell("xdotool key Return");
  const std::vector<std::string> now = SettledMenus();
  // A new menu above the others, or the one the menu had opened by itself, now entered.
  if (now.size() > before.size() || (now == before && now.size() > 1)) return now.back();
  std::fprintf(stderr, "Return in a menu entered no submenu\n");
  return "";
}

bool EditorProcessTest::WaitUntilIdle(const std::string& window) {
  const TShot before = TakeShot(mDir / "idle.ppm");
  const std::string menu = OpenMenu(window, "alt+f");
  if (menu.empty()) return false;
  const TGeometry box = ClientGeometryOf(menu);
  const auto drawnAnew = [&](const TShot& from, const TShot& now) {
    return ChangedPixels(from, now, box) * 4 > long(box.width) * box.height;
  };
  // The menu is drawn over the window (it can be shown a moment before it is drawn), and
  // once it has gone, what it covered is drawn again before a screenshot reads it. (A
  // window still settling into a new size can change as much as a menu: then the picture
  // taken as the menu's may not show it, and nothing is drawn over again.)
  const TShot open = WaitForShot(mDir / "idle.ppm", [&](const TShot& now) { return drawnAnew(before, now); });
  Xdotool("key Escape");
  if (!WaitUntil([&] { return !IsViewable(menu); }, 10s)) return false;
  if (drawnAnew(before, open)) WaitForShot(mDir / "idle.ppm", [&](const TShot& now) { return drawnAnew(open, now); });
  return true;
}

fs::path PrepareTestFolder() {
  const fs::path dir = MakeTestFolder();
  fs::create_directories(dir / "config");
  // A game's asset folder is known, so no start-up asks for one.
  fs::create_directories(dir / "game" / "assets");
  std::ofstream(dir / "config" / "kestrix.conf") << "AssetPath=" << (dir / "game" / "assets").string() << "/\n";
  return dir;
}

void EditorProcessTest::SetUp() {
  mDir = PrepareTestFolder();
  setenv("XDG_CONFIG_HOME", (mDir / "config").c_str(), 1);
  // The editor runs once per lock folder: another started meanwhile hands over to it and
  // ends with code 0. A folder of the test's own keeps the editors of window tests run at
  // the same time (another suite, another checkout) apart.
  fs::create_directories(mDir / "lock");
  setenv("QO_LOCK_DIR", (mDir / "lock").c_str(), 1);
  // What the desktop libraries keep until exit is theirs, not the editor's.
  setenv("LSAN_OPTIONS", "suppressions=" KESTRIX_SOURCE_DIR "/utilities/tests/kestrix/gui/desktoplibs.supp", 1);
  // The display outlives each test: the pointer goes back to the centre, where a new
  // display has it, so no tool an earlier test left it over shows its tip in this one.
  std::istringstream size(Shell("xdotool getdisplaygeometry"));
  int width = 0, height = 0;
  if (size >> width >> height) Shell("xdotool mousemove " + std::to_string(width / 2) + " " + std::to_string(height / 2));
}

void EditorProcessTest::TearDown() {
  for (pid_t pid : mPids) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
  mWindowManager.Stop();
}

namespace {

constexpr uid_t kOrdinaryUser = 65534;

// Like posix_spawn, but the child gives up root for the ordinary user before it runs.
pid_t SpawnAsOrdinaryUser(const fs::path& program, char* const argv[], char* const envp[], const fs::path& folder,
                          const fs::path& out, const fs::path& err) {
  const int outFd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  const int errFd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  pid_t pid = outFd < 0 || errFd < 0 ? -1 : fork();
  if (pid == 0) {
    if ((!folder.empty() && chdir(folder.c_str()) != 0) || dup2(outFd, 1) < 0 || dup2(errFd, 2) < 0 ||
        setgroups(0, nullptr) != 0 || setgid(kOrdinaryUser) != 0 || setuid(kOrdinaryUser) != 0)
      _exit(126);
    execve(program.c_str(), argv, envp);
    _exit(127);
  }
  if (outFd >= 0) close(outFd);
  if (errFd >= 0) close(errFd);
  return pid < 0 ? 0 : pid;
}

}  // namespace

void EditorProcessTest::RunAsOrdinaryUser() { mAsUser = geteuid() == 0; }

pid_t EditorProcessTest::Start(const std::string& name, const std::vector<std::string>& args, const fs::path& folder) {
  if (mAsUser) {
    for (const char* own : {"home", "lock", "runtime"}) fs::create_directories(mDir / own);
    fs::permissions(mDir / "runtime", fs::perms::owner_all);
    std::vector<std::string> env;
    const char* const replaced[] = {"HOME=", "XAUTHORITY=", "QO_LOCK_DIR=", "XDG_RUNTIME_DIR="};
    for (char** e = environ; *e; ++e) {
      const std::string entry = *e;
      if (std::none_of(std::begin(replaced), std::end(replaced), [&](const char* r) { return entry.rfind(r, 0) == 0; }))
        env.push_back(entry);
    }
    if (const char* authority = getenv("XAUTHORITY")) {
      fs::copy_file(authority, mDir / "Xauthority", fs::copy_options::overwrite_existing);
      env.push_back("XAUTHORITY=" + (mDir / "Xauthority").string());
    }
    env.push_back("HOME=" + (mDir / "home").string());
    env.push_back("QO_LOCK_DIR=" + (mDir / "lock").string());
    env.push_back("XDG_RUNTIME_DIR=" + (mDir / "runtime").string());
    // Everything the test put in its folder is the user's, modes as the test set them.
    if (chown(mDir.c_str(), kOrdinaryUser, kOrdinaryUser) != 0) return 0;
    for (const auto& entry : fs::recursive_directory_iterator(mDir))
      if (lchown(entry.path().c_str(), kOrdinaryUser, kOrdinaryUser) != 0) return 0;
    std::vector<std::string> words{mProgram.string()};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv, envp;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    const pid_t pid = SpawnAsOrdinaryUser(mProgram, argv.data(), envp.data(), folder, mDir / (name + ".out"),
                                          mDir / (name + ".err"));
    if (pid != 0) mPids.push_back(pid);
    return pid;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (!folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  posix_spawn_file_actions_addopen(&actions, 1, (mDir / (name + ".out")).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, (mDir / (name + ".err")).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  std::vector<std::string> words{mProgram.string()};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, mProgram.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return 0;
  mPids.push_back(pid);
  return pid;
}

int EditorProcessTest::WaitExit(pid_t pid, std::chrono::seconds limit) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < until) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) {
      std::erase(mPids, pid);
      return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::this_thread::sleep_for(50ms);
  }
  return -1;
}


std::string EditorProcessTest::WaitForWindow(const std::string& title, std::chrono::seconds limit) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < until) {
    const std::string id = FindWindow(title);
    if (!id.empty()) return id;
    std::this_thread::sleep_for(100ms);
  }
  return "";
}

bool EditorProcessTest::WaitUntilDrawn(const std::string& window, std::chrono::seconds limit) {
  const auto until = std::chrono::steady_clock::now() + limit;
  do {
    if (IsViewable(window)) {
      const TGeometry page = ClientGeometryOf(window);
      const TShot shot = TakeShot(mDir / "drawn.ppm");
      long drawn = 0;
      for (int y = std::max(page.y, 0); y < std::min(page.y + page.height, shot.height); ++y)
        for (int x = std::max(page.x, 0); x < std::min(page.x + page.width, shot.width); ++x)
          drawn += (shot.At(x, y) & 0xFFFFFF) != 0;
      if (page.width > 0 && drawn > long(page.width) * page.height / 4) return true;
    }
    std::this_thread::sleep_for(100ms);
  } while (std::chrono::steady_clock::now() < until);
  return false;
}

TShot EditorProcessTest::WaitForShot(const fs::path& file, const std::function<bool(const TShot&)>& done,
                                     std::chrono::seconds limit) {
  const auto until = std::chrono::steady_clock::now() + limit;
  TShot shot = TakeShot(file);
  while (!done(shot) && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(100ms);
    shot = TakeShot(file);
  }
  return shot;
}

void EditorProcessTest::Maximize(const std::string& window) {
  std::istringstream geometry(Shell("xdotool getdisplaygeometry"));
  int width = 0, height = 0;
  geometry >> width >> height;
  Shell("xdotool windowmove --sync " + window + " 0 0 windowsize --sync " + window + " " + std::to_string(width) + " " +
        std::to_string(height) + "");
  WaitUntilIdle(window);
}

bool EditorProcessTest::WaitForOutput(const std::string& name, const std::string& text, int count,
                                      std::chrono::seconds limit) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < until) {
    if (CountOutput(name, text) >= count) return true;
    std::this_thread::sleep_for(100ms);
  }
  return false;
}

int EditorProcessTest::CountOutput(const std::string& name, const std::string& text) {
  const std::string output = ReadFile(mDir / (name + ".out"));
  int seen = 0;
  for (size_t at = output.find(text); at != std::string::npos; at = output.find(text, at + 1)) ++seen;
  return seen;
}

void EditorProcessTest::TypeIntoFileChooser(const std::string& chooser, const std::string& text, int delayMs) {
  mTypedIntoFileChooser = true;
  std::string quoted = text;
  for (size_t at = quoted.find('\''); at != std::string::npos; at = quoted.find('\'', at + 4)) quoted.replace(at, 1, "'\\''");
  Xdotool("windowfocus --sync " + chooser + " type --delay " + std::to_string(delayMs) + " '" + quoted + "'");
}

void EditorProcessTest::OpenEffect(const std::string& window, const fs::path& path) {
  std::string dialog;
  PressUntil(window, "ctrl+o", [&] { return !(dialog = FindWindow("Open a particle description")).empty(); });
  ASSERT_FALSE(dialog.empty()) << "the file selector opens";
  ASSERT_TRUE(WaitUntilDrawn(dialog)) << "the file selector draws itself";
  // Focus the selector for every step: on a busy machine the window manager may not have
  // given it the keyboard yet, and the keys would go to the editor behind it.
  TypeIntoFileChooser(dialog, path.string(), 20);
  // A Return that only closed the name completion leaves the selector open: press it again.
  PressUntil(dialog, "Return", [&] { return FindWindow("Open a particle description") != dialog; }, 3s);
}

bool EditorProcessTest::SaveInChooser(const std::string& title, const std::string& fileName) {
  const std::string chooser = WaitForWindow(title, 20s);
  if (chooser.empty()) {
    TakeShot(mDir / "nochooser.ppm");  // what came instead
    return false;
  }
  if (!WaitUntilDrawn(chooser)) return false;
  // The name alone is typed (the chooser's completion can swallow keys of a long path).
  Xdotool("windowfocus --sync " + chooser + " key ctrl+a");
  TypeIntoFileChooser(chooser, fileName, 40);
  // The completion may take a Return too.
  if (PressUntil(chooser, "Return", [&] { return FindWindow(title) != chooser; }, 3s)) return true;
  TakeShot(mDir / "chooser.ppm");  // why it stayed
  return false;
}

void EditorProcessTest::RunNewEffectWizard(const std::string& window, int templateIndex, const std::string& name,
                                           const std::string& fileName, bool addToCurrent) {
  std::string wizard;
  PressUntil(window, "ctrl+n", [&] { return !(wizard = FindWindow("New Particle")).empty(); });
  if (wizard.empty()) SavePng(TakeShot(mDir / "nowizard.ppm"), mDir / (name + "_nowizard.png"));
  ASSERT_FALSE(wizard.empty()) << "the wizard opens";
  // A loaded machine maps the wizard a while before it draws and takes keys.
  ASSERT_TRUE(WaitUntilDrawn(wizard, 10s)) << "the wizard draws its page";
  Xdotool("type --delay 40 " + name);
  if (addToCurrent) Xdotool("key Tab space shift+Tab");  // the box below the name
  ASSERT_TRUE(PressForNextPage(wizard, "Return")) << "the wizard shows the template page";
  for (int i = 0; i < templateIndex; ++i) Xdotool("key Down");
  ASSERT_TRUE(PressForNextPage(wizard, "Return")) << "the wizard shows the texture page";
  Xdotool("key Return");  // Finish with the default texture
  ASSERT_TRUE(SaveInChooser("Save new particle to...", fileName)) << "the save dialog opens and takes the name";
  // A texture of the same name beside the new effect: keep the old file.
  const std::string question = WaitForWindow("Attention!", 2s);
  if (!question.empty() && WaitUntilDrawn(question)) {
    Shell("xdotool windowfocus --sync " + question + " key Right Return");
  }
}

bool EditorProcessTest::PressForNextPage(const std::string& window, const std::string& keys) {
  const TGeometry box = ClientGeometryOf(window);
  const TShot before = TakeShot(mDir / "page.ppm");
  Xdotool("windowfocus --sync " + window + " key " + keys);
  // A new page redraws a good part of the window; a caret's blink a few pixels.
  const auto redrawn = [&](const TShot& now) { return ChangedPixels(before, now, box) * 6 > long(box.width) * box.height; };
  return redrawn(WaitForShot(mDir / "page.ppm", redrawn));
}

void EditorProcessTest::CloseAndExpectCleanExit(pid_t pid, const std::string& window, const std::string& name,
                                                int unsavedLayers) {
  // Xvfb has no window manager to send a close, so the Exit accelerator does it. It was
  // taken once the window goes (or the editor ends), or the first question comes.
  const auto taken = [&] {
    return HasEnded(pid) || !IsViewable(window) || (unsavedLayers > 0 && !FindWindow("Save changes\\?").empty());
  };
  EXPECT_TRUE(PressUntil(window, "alt+x", taken)) << "the editor took Alt+X";
  for (int i = 0; i < unsavedLayers; ++i) EXPECT_TRUE(AnswerSaveQuestion("alt+n")) << "question " << i + 1;
  const int code = WaitExit(pid, std::chrono::seconds(30));
  EXPECT_EQ(code, 0) << (code == -1 && !HasEnded(pid) ? "still running:\n" + WhereItStands(pid) : std::string());
  const std::string errors = ReadFile(mDir / (name + ".err"));
  EXPECT_EQ(errors.find("Sanitizer"), std::string::npos) << errors;
  EXPECT_EQ(errors.find("runtime error"), std::string::npos) << errors;
  EXPECT_EQ(ToolkitCriticals(errors, mTypedIntoFileChooser), std::vector<std::string>{})
      << "the toolkit's assertions held";
}

bool EditorProcessTest::Answer(const std::string& title, const std::string& key) {
  const std::string box = WaitForWindow(title, 15s);
  if (box.empty() || !WaitUntilDrawn(box)) return false;
  // The next question may take the same title: this one has gone first.
  return PressUntil(box, key, [&] { return FindWindow(title) != box; });
}

// The title is a pattern: its question mark is escaped.
bool EditorProcessTest::AnswerSaveQuestion(const std::string& key) { return Answer("Save changes\\?", key); }

bool EditorProcessTest::IsRunning(pid_t pid) {
  int status = 0;
  if (waitpid(pid, &status, WNOHANG) == 0) return true;
  std::erase(mPids, pid);
  return false;
}

std::vector<std::string> EditorProcessTest::VisibleWindowTitles() {
  std::vector<std::string> titles;
  std::istringstream ids(Shell("xdotool search --onlyvisible --name ."));
  for (std::string id; ids >> id;) {
    std::string title = Shell("xdotool getwindowname " + id + "");
    while (!title.empty() && title.back() == '\n') title.pop_back();
    titles.push_back(title);
  }
  return titles;
}

TOpenbox::~TOpenbox() { Stop(); }

void TOpenbox::Stop() {
  if (mPid <= 0) return;
  // Killed, not asked: a test may have stopped it (SIGSTOP), and a stopped one asks nothing.
  kill(mPid, SIGKILL);
  waitpid(mPid, nullptr, 0);
  mPid = 0;
}

::testing::AssertionResult TOpenbox::Start(const fs::path& dir, const std::string& rules) {
  Stop();
  // The desktop's configuration, with the rules added to its per-window section.
  std::string config = ReadFile("/etc/xdg/openbox/rc.xml");
  const size_t section = config.find("<applications>");
  if (!rules.empty() && section == std::string::npos)
    return ::testing::AssertionFailure() << "openbox's configuration has no <applications> section";
  if (!rules.empty()) config.insert(section + std::string("<applications>").size(), "\n" + rules);
  Spill(dir / "openbox.xml", config);
  std::string configFile = (dir / "openbox.xml").string();
  // openbox names itself on the root window and takes the map requests of new windows
  // before it has finished starting, and a window mapped in that moment is never managed:
  // it stays unmapped. The command it runs once started says when it manages windows.
  const fs::path ready = dir / "wm.ready";
  std::string startupCommand = "touch '" + ready.string() + "'";
  // Like the editor, openbox ends at once when the display refuses it, and is started again.
  // It says why on stdout.
  constexpr int kStarts = 3;
  for (int start = 1;; ++start) {
    fs::remove(ready);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, (dir / "wm.out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, (dir / "wm.err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    char program[] = "openbox", noSession[] = "--sm-disable", configOption[] = "--config-file",
         startupOption[] = "--startup";
    char* argv[] = {program, noSession, configOption, configFile.data(), startupOption, startupCommand.data(), nullptr};
    const int rc = posix_spawnp(&mPid, program, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
      mPid = 0;
      return ::testing::AssertionFailure() << "openbox did not start";
    }
    const auto until = std::chrono::steady_clock::now() + 15s;
    bool running = true;
    while (running && std::chrono::steady_clock::now() < until) {
      if (fs::exists(ready)) return ::testing::AssertionSuccess();
      running = !HasEnded(mPid);
      std::this_thread::sleep_for(50ms);
    }
    const std::string words = "stdout:\n" + ReadFile(dir / "wm.out") + "stderr:\n" + ReadFile(dir / "wm.err");
    if (!running) {
      waitpid(mPid, nullptr, 0);
      mPid = 0;
    }
    if (running || !SaysDisplayRefused(words) || start == kStarts)
      return ::testing::AssertionFailure() << "openbox did not take the display (start " << start << ", "
                                           << (running ? "still running" : "ended") << "):\n" << words;
    std::fprintf(stderr, "openbox could not open the display (start %d): starting it again\n", start);
  }
}

::testing::AssertionResult EditorProcessTest::StartWindowManager(const std::string& rules) {
  return mWindowManager.Start(mDir, rules);
}

::testing::AssertionResult EditorProcessTest::StartEditor(pid_t* pid, std::string* window, const std::string& name,
                                                          const std::string& title) {
  // A connection to the virtual display can be refused now and then on a busy machine; the
  // editor then ends at once, and is started again. Anything else fails with what it printed.
  constexpr int kStarts = 3;
  std::string state;
  for (int start = 1; start <= kStarts; ++start) {
    *pid = Start(name);
    if (*pid == 0) return ::testing::AssertionFailure() << "the editor did not start";
    state = "still running";
    // The limit only bounds a failure: a sanitized editor on two cores shared with busy
    // loops takes most of a minute to map its window.
    const auto until = std::chrono::steady_clock::now() + 90s;
    window->clear();
    while (std::chrono::steady_clock::now() < until) {
      *window = FindWindow(title);
      if (!window->empty()) break;
      int status = 0;
      if (waitpid(*pid, &status, WNOHANG) == *pid) {
        std::erase(mPids, *pid);
        state = WIFEXITED(status) ? "exited with code " + std::to_string(WEXITSTATUS(status))
                                  : "killed by signal " + std::to_string(WTERMSIG(status));
        break;
      }
      std::this_thread::sleep_for(100ms);
    }
    if (!window->empty()) break;
    const std::string errors = ReadFile(mDir / (name + ".err"));
    const bool refused = errors.find("Unable to initialize GTK") != std::string::npos || SaysDisplayRefused(errors);
    if (state == "still running" || !refused || start == kStarts)
      return ::testing::AssertionFailure()
             << "no window \"" << title << "\" appeared; the editor " << state << "\nstderr:\n" << errors << "\nstdout:\n"
             << ReadFile(mDir / (name + ".out")) << "\nwindows:\n"
             << Shell("for w in $(xdotool search --name .); do xdotool getwindowname $w; done");
    std::fprintf(stderr, "The editor could not open the display (start %d): starting it again\n", start);
  }
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult EditorProcessTest::StartReadyEditor(pid_t* pid, std::string* window, const std::string& name) {
  if (::testing::AssertionResult started = StartEditor(pid, window, name); !started) return started;
  Maximize(*window);
  if (!WaitForOutput(name, "TestParticle particle system selected"))
    return ::testing::AssertionFailure() << "the built-in effect was not selected:\n" << ReadFile(mDir / (name + ".out"));
  return ::testing::AssertionSuccess();
}

std::pair<int, int> FindOriginMarker(const TShot& shot, int left, int top, int right, int bottom) {
  // Inside the triangle clear of the "R" and of a cross on the origin; just outside it.
  static const int kInside[][2] = {{1, -6}, {-7, 6}, {7, 6}, {-10, 9}, {9, 9}};
  static const int kOutside[][2] = {{-4, -7}, {3, -7}, {-9, 2}, {9, 2}, {0, -12}, {-11, 9}, {10, 9}, {0, 11}};
  // The "R" is black blended over white: greys, darker than the middle.
  const auto stroke = [&](int x, int y) {
    const uint32_t c = shot.At(x, y), r = c >> 16, g = c >> 8 & 0xFF, b = c & 0xFF;
    return r == g && g == b && r < 0x90;
  };
  for (int y = top + 12; y + 12 <= bottom; ++y)
    for (int x = left + 12; x + 12 <= right; ++x) {
      bool match = true;
      for (const auto& p : kInside) match = match && shot.At(x + p[0], y + p[1]) == 0xFFFFFF;
      for (const auto& p : kOutside) match = match && shot.At(x + p[0], y + p[1]) != 0xFFFFFF;
      int strokes = 0;
      for (int ry = y - 5; match && ry < y + 11; ++ry)
        for (int rx = x - 9; rx < x + 8; ++rx) strokes += stroke(rx, ry);
      if (match && strokes >= 8) return {x, y};
    }
  return {-1, -1};
}

std::pair<int, int> FindSelectedCross(const TShot& shot, int left, int top, int right, int bottom) {
  int l = right + 1, t = bottom + 1, r = -1, b = -1;
  for (int y = top; y <= bottom; ++y)
    for (int x = left; x <= right; ++x)
      if (shot.At(x, y) == 0xFF00FF) l = std::min(l, x), t = std::min(t, y), r = std::max(r, x), b = std::max(b, y);
  if (r - l != 19 || b - t != 19) return {-1, -1};
  return {(l + r + 1) / 2, (t + b + 1) / 2};
}

}  // namespace kestrix_gui
