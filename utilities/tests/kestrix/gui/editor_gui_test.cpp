// The editor as a user starts it, under a virtual display: the window appears, the
// canvas shows the game screen with the built-in effect's particles moving (two
// screenshots compared), the Output pane says "Initialized Ok.", a second editor
// process leaves at once, a mouse drag in the canvas moves the preview's origin, and
// closing the window ends the process cleanly.
#include "guiharness.h"

#include <wx/image.h>
#include <wx/init.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <utility>

namespace {

using namespace kestrix_gui;
using namespace std::chrono_literals;

bool IsBackground(uint32_t c) { return IsGameBackground(c); }

// The preview's origin marker: a white triangle, apex up, 20 pixels wide at its base,
// with a black "R" on it. Its origin, or (-1, -1) when the box holds none.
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

TEST_F(EditorProcessTest, TheEditorPlaysTheBuiltInEffectAndClosesCleanly) {
  wxInitializer wx;
  wxImage::AddHandler(new wxPNGHandler);
  // The screenshot goes into the README: its game folder is a neutral one, not a path of
  // the machine it was taken on.
  const fs::path demo = "/tmp/kestrix-demo";
  fs::create_directories(demo / "assets");
  std::ofstream(mDir / "config" / "kestrix.conf") << "AssetPath=" << (demo / "assets").string() << "/\n";
  pid_t editor = 0;
  std::string window;
  ASSERT_TRUE(StartEditor(&editor, &window));
  Maximize(window);
  std::this_thread::sleep_for(1500ms);  // the effect fills up
  const std::string output = ReadFile(mDir / "editor.out");
  EXPECT_NE(output.find("Initialized Ok.\n"), std::string::npos) << "the Output pane's first line";
  EXPECT_NE(output.find("Game folder set to [/tmp/kestrix-demo]\n"), std::string::npos) << output;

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
  Xdotool("mousemove --sync " + std::to_string(ox) + " " + std::to_string(oy));
  Xdotool("mousedown 1");
  for (int step = 1; step <= 4; ++step)
    Xdotool("mousemove --sync " + std::to_string(ox + 10 * step) + " " + std::to_string(oy + 30 * step / 4));
  Xdotool("mouseup 1");
  std::pair<int, int> movedTo{-1, -1};
  TShot dragged;
  for (int attempt = 0; attempt < 20 && movedTo != std::pair{ox + 40, oy + 30}; ++attempt) {
    std::this_thread::sleep_for(100ms);
    dragged = TakeShot(mDir / "dragged.xwd");
    movedTo = FindSelectedCross(dragged, left, top, right, bottom);
  }
  EXPECT_EQ(movedTo, (std::pair{ox + 40, oy + 30})) << "the system follows the drag";
  EXPECT_EQ(FindOriginMarker(dragged, left, top, right, bottom), (std::pair{ox, oy})) << "the origin stays";

  // Closing the window ends the process with code 0.
  CloseAndExpectCleanExit(editor, window, "editor");
  EXPECT_NE(ReadFile(mDir / "config" / "kestrix.conf").find("ScreenTest=1"), std::string::npos);
}

}  // namespace
