// Layers whose Update is slow leave the window its turn between ticks: the canvas and the
// panes repaint and keys are answered while they play. Each layer shows a clock: one
// white square that moves 3 pixels a step of its effect and starts again every 200
// steps, each lap one pixel further from the screen's middle (and its origin marker) than
// the last, for 80 laps: two screenshots tell how
// many steps its effect ran between the frames they show, unambiguously for 16,000 steps
// (more than the effect can run while the test waits for the close, 60 s at most, at one
// step each 12 ms of the clock at most). The assertions count steps, not seconds: a loaded machine runs the editor's
// ticks and this test's screenshots slowly alike.
#include <algorithm>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "guiharness.h"

namespace {

using namespace kestrix_gui;
using namespace std::chrono_literals;

constexpr int kLapSteps = 200, kPixelsPerStep = 3, kLaps = 80;
// The layers' rows, from the game screen's middle, and their clocks' first column.
constexpr int kRows[] = {-150, -50, 50, 150};
// The way a row's laps go: away from the middle.
int LapDirection(int row) { return row < 0 ? -1 : 1; }
constexpr int kClockX = -300;

// Adds a million numbers a step (a few milliseconds, several times that in a sanitized
// build): four layers take the tick's whole time.
std::string SlowClock(int row) {
  return "SetNumParticles(1)\npAge = Allocate(1)\n"
         "pPosition:Init(dLocus + Vec2(0, " + std::to_string(LapDirection(row)) + ") * fOpenCycle(0, " + std::to_string(kLaps) + ", " + std::to_string(kLaps) + "))\n"
         "pScale:Init(Value(12))\npColor:Init(Color(1, 1, 1, 1))\npAge:Init(Value(0))\n"
         "pPosition:Anim(pPosition + fTimeScale(Vec2(250, 0)))\npAge:Anim(pAge + fAge())\n"
         "Anim(fExpire(fGreater(pAge, " + std::to_string(kLapSteps * 12 - 6) + ")))\n"
         "function Update(s)\n  local t = 0\n  for i = 1, 1000000 do t = t + i end\n"
         "  if GetParticleCount() == 0 then CreateParticles(1) end\nend\n";
}

// Where each layer's clock square is on the game screen (from its corner, which a pane's
// change can move on the screen): the left end of its top row of white (-1: no clock in
// its row's band).
struct TClocks {
  std::vector<int> left, top;
  int Shown() const { return int(std::count_if(left.begin(), left.end(), [](int x) { return x >= 0; })); }
};

// The game screen's top-left corner on the screen.
std::pair<int, int> GameScreenCorner(const TShot& shot) {
  int left = shot.width, top = shot.height;
  for (int y = 0; y < shot.height; ++y)
    for (int x = 0; x < shot.width; ++x)
      if (IsGameBackground(shot.At(x, y))) left = std::min(left, x), top = std::min(top, y);
  return {left, top};
}

TClocks ReadClocks(const TShot& shot) {
  TClocks clocks;
  const auto [left, top] = GameScreenCorner(shot);
  for (int row : kRows) {
    // The square (12 pixels) is centred on its row at the first lap, further out at the others.
    const int from = top + 300 + std::min(row, row + LapDirection(row) * kLaps) - 8;
    const int to = top + 300 + std::max(row, row + LapDirection(row) * kLaps) + 8;
    int foundX = -1, foundY = -1;
    for (int y = std::max(from, 0); y < std::min(to, shot.height) && foundX < 0; ++y)
      for (int x = std::max(left, 0); x + 6 < shot.width && x < left + 800 && foundX < 0; ++x) {
        // A square on the game screen, not a white window over it (a dialog not yet
        // drawn over): six white pixels or more, at most fourteen, the screen's ground
        // above and beside them.
        int white = 0;
        while (x + white < shot.width && white <= 14 && shot.At(x + white, y) == 0xFFFFFF) ++white;
        const bool square = white >= 6 && white <= 14 && x >= 3 && y >= 3 && IsGameBackground(shot.At(x - 3, y)) &&
                            IsGameBackground(shot.At(x, y - 3));
        if (square) foundX = x - left, foundY = y - top;
      }
    clocks.left.push_back(foundX);
    clocks.top.push_back(foundY);
  }
  return clocks;
}

// Steps the clock of a row went on from one place to the next, laps counted by the pixels
// it went out.
int StepsBetween(int row, int fromX, int fromY, int toX, int toY) {
  const int cycle = kLapSteps * kLaps;
  const int steps = (toY - fromY) * LapDirection(row) * kLapSteps + int(std::lround(double(toX - fromX) / kPixelsPerStep));
  return ((steps % cycle) + cycle) % cycle;
}

class SlowLoopGui : public EditorProcessTest {};

TEST_F(SlowLoopGui, FourSlowLayersPlayWhileTheWindowRepaintsAndAnswersKeys) {
  ASSERT_TRUE(StartWindowManager());
  const fs::path folder = mDir / "fx";
  fs::create_directories(folder);
  std::string container;
  for (int i = 0; i < 4; ++i) {
    const std::string name = "slow" + std::to_string(i + 1);
    Spill(folder / (name + ".lua"), SlowClock(kRows[i]));
    container += "CreateFx{spec=\"" + name + ".lua\",x=" + std::to_string(kClockX) + ".00,y=" + std::to_string(kRows[i]) +
                 ".00,layer=0};\n";
  }
  Spill(folder / "four.lua", container);
  pid_t editor = 0;
  std::string window;
  ASSERT_TRUE(StartReadyEditor(&editor, &window));
  OpenEffect(window, folder / "four.lua");
  // Selected as it loads, and again once every layer has.
  ASSERT_TRUE(WaitForOutput("editor", "slow1 particle system selected", 2, 180s)) << ReadFile(mDir / "editor.out");

  // The window repaints while they play: every clock is seen, twice, and they move.
  TShot first;
  TClocks before;
  for (int attempt = 0; attempt < 600 && before.Shown() < 4; ++attempt) {
    first = TakeShot(mDir / "before.ppm");
    before = ReadClocks(first);
  }
  ASSERT_EQ(before.Shown(), 4) << "the four clocks are drawn";

  // Ctrl+W closes the selected layer, the first: its clock goes. A shot may catch a frame
  // before every layer drew again (the layers after the closed one step on at once): the
  // one looked for shows the close and the others.
  TShot later;
  TClocks after;
  const auto closeShown = [&] {
    later = TakeShot(mDir / "after.ppm");
    after = ReadClocks(later);
    return after.left[0] < 0 && after.left[2] >= 0 && after.left[3] >= 0;
  };
  PressUntil(window, "ctrl+w", closeShown, 20s);
  ASSERT_FALSE(after.left.empty());
  ASSERT_EQ(after.left[0], -1) << "the closed layer's clock is gone from the window";
  // The others play on (the one selected after the close runs again and may not have
  // made its square yet).
  ASSERT_GE(after.left[2], 0);
  ASSERT_GE(after.left[3], 0);
  // From the frame before the key to the one showing the close, a few ticks: each gives
  // an effect at most four steps. (The layer selected after the close runs again: its
  // clock starts over.)
  int most = 0;
  for (size_t i = 2; i < after.left.size(); ++i)
    most = std::max(most, StepsBetween(kRows[i], before.left[i], before.top[i], after.left[i], after.top[i]));
  EXPECT_LE(most, 60) << "steps of the effects before the window showed the close";
  // The Particle Systems pane has lost the layer's row in the same picture.
  ASSERT_EQ(first.width, later.width);
  const auto [left, top] = GameScreenCorner(first);
  long panes = 0;
  for (int y = 0; y < first.height; ++y)
    for (int x = 0; x < first.width; ++x)
      panes += (x < left || x >= left + 800 || y < top || y >= top + 600) && first.At(x, y) != later.At(x, y);
  EXPECT_GT(panes, 100) << "the panes repainted";
  CloseAndExpectCleanExit(editor, window, "editor");
}

}  // namespace
