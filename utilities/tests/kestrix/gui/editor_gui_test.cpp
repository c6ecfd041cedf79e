// The editor as a user starts it, under a virtual display: the window appears, the
// canvas shows the game screen with the built-in effect's particles moving (two
// screenshots compared), the Output pane says "Initialized Ok.", a second editor
// process leaves at once, a mouse drag in the canvas moves the preview's origin, and
// closing the window ends the process cleanly. Asked to, it notes when its canvas first
// showed the engine's frame.
#include "guiharness.h"

#include "firstframe.h"

#include <wx/image.h>
#include <wx/init.h>

#include <time.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <utility>

namespace {

using namespace kestrix_gui;
using namespace std::chrono_literals;

TEST_F(EditorProcessTest, TheEditorPlaysTheBuiltInEffectAndClosesCleanly) {
  wxInitializer wx;
  wxImage::AddHandler(new wxPNGHandler);
  // The screenshot goes into the README: its game folder is a short neutral one, not a path
  // of the machine it was taken on; a new one for this process, removed at the end.
  std::string pattern = "/tmp/kestrix-demo-XXXXXX";
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  struct RemovedAtEnd {
    fs::path dir;
    ~RemovedAtEnd() {
      std::error_code ignored;
      fs::remove_all(dir, ignored);
    }
  } const demoFolder{pattern};
  const fs::path& demo = demoFolder.dir;
  fs::create_directories(demo / "assets");
  std::ofstream(mDir / "config" / "kestrix.conf") << "AssetPath=" << (demo / "assets").string() << "/\n";
  pid_t editor = 0;
  std::string window;
  ASSERT_TRUE(StartEditor(&editor, &window));
  Maximize(window);
  EXPECT_TRUE(WaitForOutput("editor", "Initialized Ok."));
  const std::string output = ReadFile(mDir / "editor.out");
  EXPECT_NE(output.find("Initialized Ok.\n"), std::string::npos) << "the Output pane's first line";
  EXPECT_NE(output.find("Game folder set to [" + demo.string() + "]\n"), std::string::npos) << output;

  // A second editor process leaves at once, with code 0.
  const pid_t second = Start("second");
  ASSERT_NE(second, 0);
  EXPECT_EQ(WaitExit(second, 30s), 0) << ReadFile(mDir / "second.err");

  // The game screen: the bounding box of its background colour.
  int left = 0, top = 0, right = -1, bottom = -1;
  const auto findScreen = [&](const TShot& shot) {
    left = shot.width, top = shot.height, right = -1, bottom = -1;
    for (int y = 0; y < shot.height; ++y)
      for (int x = 0; x < shot.width; ++x)
        if (IsGameBackground(shot.At(x, y))) {
          left = std::min(left, x), top = std::min(top, y);
          right = std::max(right, x), bottom = std::max(bottom, y);
        }
    return right - left >= 300 && bottom - top >= 200;
  };
  const auto particlesIn = [&](const TShot& shot) {
    long particles = 0;
    for (int y = top; y <= bottom; ++y)
      for (int x = left; x <= right; ++x) particles += !IsGameBackground(shot.At(x, y));
    return particles;
  };
  // The effect fills up, and plays on.
  const TShot first =
      WaitForShot(mDir / "first.ppm", [&](const TShot& shot) { return findScreen(shot) && particlesIn(shot) > 100; });
  ASSERT_GT(first.width, 0);
  EXPECT_TRUE(SavePng(first, mDir / "kestrix.png"));
  ASSERT_TRUE(findScreen(first)) << "the canvas shows the game screen";
  const TGeometry screen{left, top, right - left + 1, bottom - top + 1};
  const TShot later =
      WaitForShot(mDir / "later.ppm", [&](const TShot& shot) { return ChangedPixels(first, shot, screen) > 100; });
  EXPECT_GT(particlesIn(first), 100) << "particles are drawn over the game screen";
  EXPECT_GT(ChangedPixels(first, later, screen), 100) << "the particles move between two screenshots";

  // A left-button drag in the canvas reaches the engine's window manager, and through it
  // the preview, which moves the selected layer's system (the built-in effect) by the drag;
  // the origin stays.
  const auto [ox, oy] = FindOriginMarker(first, left, top, right, bottom);
  ASSERT_GE(ox, 0) << "the origin marker is drawn";
  EXPECT_EQ(FindSelectedCross(first, left, top, right, bottom), (std::pair{ox, oy})) << "the selected system's cross";
  // Step by step, as a hand drags: the toolkit folds motion that arrives all at once.
  MovePointer(ox, oy);
  Xdotool("mousedown 1");
  for (int step = 1; step <= 4; ++step)
    MovePointer(ox + 10 * step, oy + 30 * step / 4);
  Xdotool("mouseup 1");
  const TShot dragged = WaitForShot(mDir / "dragged.ppm", [&](const TShot& now) {
    return FindSelectedCross(now, left, top, right, bottom) == std::pair{ox + 40, oy + 30};
  });
  EXPECT_EQ(FindSelectedCross(dragged, left, top, right, bottom), (std::pair{ox + 40, oy + 30}))
      << "the system follows the drag";
  EXPECT_EQ(FindOriginMarker(dragged, left, top, right, bottom), (std::pair{ox, oy})) << "the origin stays";

  // Closing the window ends the process with code 0.
  CloseAndExpectCleanExit(editor, window, "editor");
  EXPECT_NE(ReadFile(mDir / "config" / "kestrix.conf").find("ScreenTest=1"), std::string::npos);
}

// The start-up benchmark's note: the moment the canvas first showed the engine's frame,
// after the start, and the processor time then.
TEST_F(EditorProcessTest, TheEditorNotesItsFirstDrawnFrameWhenAsked) {
  const fs::path note = mDir / "first-frame";
  setenv(kFirstFrameFileVariable, note.c_str(), 1);
  timespec before{};
  clock_gettime(CLOCK_MONOTONIC, &before);
  pid_t editor = 0;
  std::string window;
  const ::testing::AssertionResult started = StartReadyEditor(&editor, &window);
  unsetenv(kFirstFrameFileVariable);
  ASSERT_TRUE(started);
  long long wall = 0, cpu = 0;
  WaitUntil([&] { return bool(std::ifstream(note) >> wall >> cpu); }, 10s);
  EXPECT_GE(wall, before.tv_sec * 1000000000LL + before.tv_nsec) << ReadFile(note);
  EXPECT_GT(cpu, 0) << ReadFile(note);
  CloseAndExpectCleanExit(editor, window, "editor");
}

}  // namespace
