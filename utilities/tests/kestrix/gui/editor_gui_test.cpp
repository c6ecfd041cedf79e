// The editor as a user starts it, under a virtual display: the window appears, the
// canvas shows the game screen with the built-in effect's particles moving (two
// screenshots compared), the Output pane says "Initialized Ok.", a second editor
// process leaves at once, a mouse drag in the canvas moves the preview's origin, and
// closing the window ends the process cleanly.
#include <gtest/gtest.h>
#include <wx/image.h>
#include <wx/init.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

extern char** environ;
namespace fs = std::filesystem;

namespace {

using namespace std::chrono_literals;

std::string Shell(const std::string& command) {
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
    pclose(p);
  }
  return out;
}

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A screenshot of the whole virtual screen, taken with xwd (0x00RRGGBB pixels).
struct TShot {
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;
  uint32_t At(int x, int y) const { return pixels[size_t(y) * width + x]; }
};

uint32_t BigEndian(const std::string& d, size_t at) {
  return uint32_t(uint8_t(d[at])) << 24 | uint32_t(uint8_t(d[at + 1])) << 16 | uint32_t(uint8_t(d[at + 2])) << 8 |
         uint8_t(d[at + 3]);
}

TShot TakeShot(const fs::path& file) {
  std::system(("xwd -root -silent > " + file.string()).c_str());
  const std::string d = ReadFile(file);
  TShot shot;
  if (d.size() < 100) return shot;
  const uint32_t headerSize = BigEndian(d, 0), byteOrder = BigEndian(d, 28), bitsPerPixel = BigEndian(d, 44);
  const uint32_t bytesPerLine = BigEndian(d, 48), colours = BigEndian(d, 76);
  shot.width = int(BigEndian(d, 16));
  shot.height = int(BigEndian(d, 20));
  const size_t bytes = bitsPerPixel / 8, start = headerSize + size_t(colours) * 12;
  if (bytes < 3 || byteOrder != 0 || start + size_t(bytesPerLine) * shot.height > d.size()) return TShot{};
  shot.pixels.resize(size_t(shot.width) * shot.height);
  for (int y = 0; y < shot.height; ++y)
    for (int x = 0; x < shot.width; ++x) {
      const uint8_t* p = reinterpret_cast<const uint8_t*>(d.data() + start + size_t(y) * bytesPerLine + x * bytes);
      shot.pixels[size_t(y) * shot.width + x] = uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
    }
  return shot;
}

// Saves the part of the screen that is not the bare black root window: the editor.
bool SavePng(const TShot& shot, const fs::path& file) {
  int w = 0, h = 0;
  for (int y = 0; y < shot.height; ++y)
    for (int x = 0; x < shot.width; ++x)
      if (shot.At(x, y) != 0) w = std::max(w, x + 1), h = std::max(h, y + 1);
  if (w == 0) return false;
  wxImage image(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const uint32_t c = shot.At(x, y);
      image.SetRGB(x, y, (c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF);
    }
  return image.SaveFile(file.string(), wxBITMAP_TYPE_PNG);
}

// The game screen's background: red 0, green 0.5, blue 0.5.
bool IsBackground(uint32_t c) {
  const int r = int(c >> 16 & 0xFF), g = int(c >> 8 & 0xFF), b = int(c & 0xFF);
  return r == 0 && std::abs(g - 127) <= 1 && std::abs(b - 127) <= 1;
}

// The preview's origin marker, a black square of 6 pixels inside a white one; its centre,
// or (-1, -1) when the box holds none.
std::pair<int, int> FindOriginMarker(const TShot& shot, int left, int top, int right, int bottom) {
  const auto black = [&](int x, int y) { return shot.At(x, y) == 0; };
  const auto white = [&](int x, int y) { return shot.At(x, y) == 0xFFFFFF; };
  for (int y = std::max(top, 1); y + 6 <= bottom; ++y)
    for (int x = std::max(left, 1); x + 6 <= right; ++x)
      if (black(x, y) && black(x + 5, y + 5) && white(x - 1, y) && white(x, y - 1) && white(x + 6, y + 5) &&
          white(x + 5, y + 6))
        return {x + 3, y + 3};
  return {-1, -1};
}

// The centre of the selected system's magenta cross (20 pixels wide and high); (-1, -1)
// when the box holds no such cross.
std::pair<int, int> FindSelectedCross(const TShot& shot, int left, int top, int right, int bottom) {
  int l = right + 1, t = bottom + 1, r = -1, b = -1;
  for (int y = top; y <= bottom; ++y)
    for (int x = left; x <= right; ++x)
      if (shot.At(x, y) == 0xFF00FF) l = std::min(l, x), t = std::min(t, y), r = std::max(r, x), b = std::max(b, y);
  if (r - l != 19 || b - t != 19) return {-1, -1};
  return {(l + r + 1) / 2, (t + b + 1) / 2};
}

class EditorGuiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    mDir = fs::path(QO_TEST_OUTPUT_DIR) / "kestrix_gui";
    fs::remove_all(mDir);
    fs::create_directories(mDir / "config");
    setenv("XDG_CONFIG_HOME", (mDir / "config").c_str(), 1);
    // What the desktop libraries keep until exit is theirs, not the editor's.
    setenv("LSAN_OPTIONS", "suppressions=" KESTRIX_SOURCE_DIR "/utilities/tests/kestrix/gui/desktoplibs.supp", 1);
  }
  void TearDown() override {
    for (pid_t pid : mPids) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
  }

  pid_t Start(const std::string& name) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, (mDir / (name + ".out")).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, (mDir / (name + ".err")).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    char* argv[] = {const_cast<char*>(KESTRIX_EXE), nullptr};
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, KESTRIX_EXE, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return 0;
    mPids.push_back(pid);
    return pid;
  }

  // The exit code, or -1 when the process did not end in time (or died of a signal).
  int WaitExit(pid_t pid, std::chrono::seconds limit) {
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

  std::string MainWindow() {
    std::string id = Shell("xdotool search --onlyvisible --name '^Kestrix$' 2>/dev/null | head -1");
    while (!id.empty() && (id.back() == '\n' || id.back() == ' ')) id.pop_back();
    return id;
  }

  std::string WaitForWindow() {
    const auto until = std::chrono::steady_clock::now() + 30s;
    while (std::chrono::steady_clock::now() < until) {
      const std::string id = MainWindow();
      if (!id.empty()) return id;
      std::this_thread::sleep_for(100ms);
    }
    return "";
  }

  fs::path mDir;
  std::vector<pid_t> mPids;
};

TEST_F(EditorGuiTest, TheEditorPlaysTheBuiltInEffectAndClosesCleanly) {
  wxInitializer wx;
  wxImage::AddHandler(new wxPNGHandler);
  const pid_t editor = Start("editor");
  ASSERT_NE(editor, 0);
  const std::string window = WaitForWindow();
  ASSERT_FALSE(window.empty()) << "no editor window appeared";
  std::this_thread::sleep_for(1500ms);  // the effect fills up
  EXPECT_NE(ReadFile(mDir / "editor.out").find("Initialized Ok.\n"), std::string::npos) << "the Output pane's first line";

  // A second editor process leaves at once, with code 0.
  const pid_t second = Start("second");
  ASSERT_NE(second, 0);
  EXPECT_EQ(WaitExit(second, 30s), 0) << ReadFile(mDir / "second.err");

  const TShot first = TakeShot(mDir / "first.xwd");
  std::this_thread::sleep_for(250ms);
  const TShot later = TakeShot(mDir / "later.xwd");
  ASSERT_GT(first.width, 0);
  ASSERT_EQ(first.width, later.width);
  EXPECT_TRUE(SavePng(first, mDir / "kestrix.png"));

  // The game screen: the bounding box of its background colour.
  int left = first.width, top = first.height, right = -1, bottom = -1;
  for (int y = 0; y < first.height; ++y)
    for (int x = 0; x < first.width; ++x)
      if (IsBackground(first.At(x, y))) {
        left = std::min(left, x), top = std::min(top, y);
        right = std::max(right, x), bottom = std::max(bottom, y);
      }
  ASSERT_GE(right - left, 300) << "the canvas shows the game screen";
  ASSERT_GE(bottom - top, 200);
  long particles = 0, moved = 0;
  for (int y = top; y <= bottom; ++y)
    for (int x = left; x <= right; ++x) {
      particles += !IsBackground(first.At(x, y));
      moved += first.At(x, y) != later.At(x, y);
    }
  EXPECT_GT(particles, 100) << "particles are drawn over the game screen";
  EXPECT_GT(moved, 100) << "the particles move between two screenshots";

  // A left-button drag in the canvas reaches the engine's window manager, and through it
  // the preview, which moves the selected layer's system (the built-in effect) by the drag;
  // the origin stays.
  const auto [ox, oy] = FindOriginMarker(first, left, top, right, bottom);
  ASSERT_GE(ox, 0) << "the origin marker is drawn";
  EXPECT_EQ(FindSelectedCross(first, left, top, right, bottom), (std::pair{ox, oy})) << "the selected system's cross";
  // Step by step, as a hand drags: the toolkit folds motion that arrives all at once.
  const auto xdotool = [](const std::string& args) {
    Shell("xdotool " + args + " 2>/dev/null");
    std::this_thread::sleep_for(60ms);
  };
  xdotool("mousemove --sync " + std::to_string(ox) + " " + std::to_string(oy));
  xdotool("mousedown 1");
  for (int step = 1; step <= 4; ++step)
    xdotool("mousemove --sync " + std::to_string(ox + 10 * step) + " " + std::to_string(oy + 30 * step / 4));
  xdotool("mouseup 1");
  std::pair<int, int> movedTo{-1, -1};
  TShot dragged;
  for (int attempt = 0; attempt < 20 && movedTo != std::pair{ox + 40, oy + 30}; ++attempt) {
    std::this_thread::sleep_for(100ms);
    dragged = TakeShot(mDir / "dragged.xwd");
    movedTo = FindSelectedCross(dragged, left, top, right, bottom);
  }
  EXPECT_EQ(movedTo, (std::pair{ox + 40, oy + 30})) << "the system follows the drag";
  EXPECT_EQ(FindOriginMarker(dragged, left, top, right, bottom), (std::pair{ox, oy})) << "the origin stays";

  // Closing the window (its Exit accelerator, Alt+X) ends the process with code 0.
  Shell("xdotool windowfocus --sync " + window + " key alt+x 2>/dev/null");
  EXPECT_EQ(WaitExit(editor, 30s), 0);
  const std::string errors = ReadFile(mDir / "editor.err");
  EXPECT_EQ(errors.find("Sanitizer"), std::string::npos) << errors;
  EXPECT_EQ(errors.find("runtime error"), std::string::npos) << errors;
  EXPECT_NE(ReadFile(mDir / "config" / "kestrix.conf").find("ScreenTest=1"), std::string::npos);
}

}  // namespace
