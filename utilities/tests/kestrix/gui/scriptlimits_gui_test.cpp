// A script that never ends (a loop, a pattern match that backtracks for ages, a finaliser
// that loops), typed into the Script page and run with F5: the editor stops it, says so
// in the Output pane, keeps answering its keys and menus, and once the line is deleted
// and F5 pressed the effect plays again. The largest effect the editor accepts opens and
// plays.
#include <wx/listbox.h>
#include <wx/timer.h>

#include <fstream>
#include <string>

#include "countedclock.h"
#include "enginefile.h"
#include "guiharness.h"
#include "inprocess.h"
#include "kestrixframe.h"
#include "layers.h"
#include "outputpane.h"

namespace {

using namespace kestrix_gui;
using namespace std::chrono_literals;

int CountOf(const std::string& text, const std::string& part) {
  int count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

// Pixels of the game screen that are not its background, and those that differ between
// the two shots.
struct TScreenChange {
  long drawn = 0, moved = 0;
};
TScreenChange CompareGameScreen(const TShot& first, const TShot& later) {
  TScreenChange change;
  int left = first.width, top = first.height, right = -1, bottom = -1;
  for (int y = 0; y < first.height; ++y)
    for (int x = 0; x < first.width; ++x)
      if (IsGameBackground(first.At(x, y)))
        left = std::min(left, x), top = std::min(top, y), right = std::max(right, x), bottom = std::max(bottom, y);
  for (int y = top; y <= bottom; ++y)
    for (int x = left; x <= right; ++x) {
      change.drawn += !IsGameBackground(first.At(x, y));
      change.moved += first.At(x, y) != later.At(x, y);
    }
  return change;
}

class ScriptLimitsGui : public EditorProcessTest {
 protected:
  // F5 is the main window's accelerator: the window takes the keys first.
  void Rerun(const std::string& window) { Xdotool("windowfocus --sync " + window + " key F5"); }
  // A shot, then shots until one shows particles drawn that moved since it (a loaded
  // sanitized build may draw a frame only now and then): the change it shows, or after the
  // limit the last one's.
  TScreenChange WatchGameScreen(const char* name) {
    const TShot first = TakeShot(mDir / (std::string(name) + "1.ppm"));
    // The later shot counts the particles drawn: the first may come before they are.
    const auto change = [&](const TShot& later) {
      return first.width == 0 || first.width != later.width ? TScreenChange{} : CompareGameScreen(later, first);
    };
    const auto moved = [&](const TShot& later) {
      const TScreenChange c = change(later);
      return c.drawn > 100 && c.moved > 100;
    };
    return change(WaitForShot(mDir / (std::string(name) + "2.ppm"), moved, 15s));
  }
  // presses: the F5 presses that run the typed line, and later the mended text, so that
  // the report comes and then goes.
  void StopMendAndPlayAgain(const std::string& line, const std::string& report, int presses = 1);
};

// Sparks that rise from the emitter and expire; no controls, so the Script page is shown.
const char* const kFountain =
    "SetNumParticles(300)\nSetTexture(\"testparticle\")\npVelocity = Allocate(2)\npAge = Allocate(1)\n"
    "pPosition:Init(fRange(Vec2(-10, -10), Vec2(10, 10)) + dLocus)\n"
    "pVelocity:Init(fRange(Vec2(-80, -200), Vec2(80, -300)))\npScale:Init(Value(3))\npAge:Init(Value(0))\n"
    "pColor:Init(Color(1, 1, 1, 1))\npPosition:Anim(pPosition + fTimeScale(pVelocity))\n"
    "pAge:Anim(pAge + fAge())\nAnim(fExpire(fGreater(pAge, 1000)))\n"
    "function Update(s) CreateParticles(s * 300) end\n";

// Types `line` at the end of the fountain's script, F5: stopped at line 14, the editor
// still answers, and once the line is deleted and F5 pressed the effect plays again.
void ScriptLimitsGui::StopMendAndPlayAgain(const std::string& line, const std::string& report, int presses) {
  ASSERT_TRUE(StartWindowManager());  // focus and dialogs as on a desktop
  fs::create_directories(mDir / "fx");
  std::ofstream(mDir / "fx" / "fountain.lua", std::ios::binary) << kFountain;
  pid_t editor = 0;
  std::string window;
  ASSERT_TRUE(StartReadyEditor(&editor, &window));
  OpenEffect(window, mDir / "fx" / "fountain.lua");
  ASSERT_TRUE(WaitForOutput("editor", "fountain particle system selected")) << ReadFile(mDir / "editor.out");
  const TScreenChange playing = WatchGameScreen("playing");
  ASSERT_GT(playing.moved, 100) << "the effect plays";

  // The loop at the end of the script, then F5.
  MovePointer(200, 600, "click 1");
  Xdotool("key ctrl+End");
  Xdotool("type --delay 40 '" + line + "'");
  for (int i = 0; i < presses; ++i) Rerun(window);
  ASSERT_TRUE(WaitForOutput("editor", report, 1, std::chrono::seconds(30))) << ReadFile(mDir / "editor.out");

  // Still answering: the open command's dialog comes and goes.
  ASSERT_TRUE(PressUntil(window, "ctrl+o", [&] { return !FindWindow("Open a particle description").empty(); }))
      << "the file selector opens after the stop";
  EXPECT_TRUE(Answer("Open a particle description", "Escape")) << "and closes";

  // The loop deleted, F5: the effect plays again.
  const int mended = CountOf(ReadFile(mDir / "editor.out"), "No Error") + 1;
  MovePointer(200, 600, "click 1");
  Xdotool("key ctrl+End");
  Xdotool("key shift+Home");
  Xdotool("key BackSpace");
  for (int i = 0; i < presses; ++i) Rerun(window);
  ASSERT_TRUE(WaitForOutput("editor", "No Error", mended, std::chrono::seconds(30))) << ReadFile(mDir / "editor.out");
  const TScreenChange again = WatchGameScreen("again");
  EXPECT_GT(again.drawn, 100) << "particles are drawn again";
  EXPECT_GT(again.moved, 100) << "and they move";

  CloseAndExpectCleanExit(editor, window, "editor");
}

const char* const kStopped = "fountain.lua:14: script ran too long; the effect stops until it runs again";

TEST_F(ScriptLimitsGui, ALoopTypedIntoTheScriptIsStoppedAndTheEditorStaysUsable) {
  StopMendAndPlayAgain("while true do end", kStopped);
}

// No instruction runs while one pattern match backtracks: the matcher's steps count.
TEST_F(ScriptLimitsGui, APatternThatBacktracksForAgesIsStoppedLikeALoop) {
  StopMendAndPlayAgain("x = string.find(string.rep(\"*\", 80) .. \"a\", string.rep(\"**\", 30) .. \"b\")", kStopped);
}

// A finaliser that never ends runs when its state is thrown away: the second F5 throws
// away the state the first one ran the line in, and its finaliser is stopped at its line.
// The mended text's first run throws away a state holding the line once more.
TEST_F(ScriptLimitsGui, AFinaliserThatNeverEndsIsStoppedLikeALoop) {
  StopMendAndPlayAgain("p = newproxy(true) getmetatable(p).__gc = function() while true do end end p = nil",
                       "fountain.lua:14: script ran too long; the rest of its finalisers were skipped", 2);
}

// The largest effect the editor accepts (the fountain and 16 MB of comment lines) opens in
// the frame, as File > Open opens the file chosen, and plays: putting its text on the
// Script page takes none of the open's time for scripts, so its run is not left undone.
// The limits count work, not the machine's speed: their clock moves a quarter of a
// millisecond at each look (every thousand instructions; the compile looks once every
// 4096 characters read), so the compile of 16 MB counts about a second of a run's 2 s
// however slow the build or busy the machine.
class LargestEffectGui : public EditorInProcessTest {
 protected:
  // The Output pane's rows holding `part`.
  int RowsSaying(const std::string& part) {
    const wxListBox& list = *mFrame->GetOutput()->GetList();
    int rows = 0;
    for (unsigned row = 0; row < list.GetCount(); ++row) rows += CountOf(list.GetString(row).utf8_string(), part) > 0;
    return rows;
  }
  std::string Rows() {
    const wxListBox& list = *mFrame->GetOutput()->GetList();
    std::string rows;
    for (unsigned row = 0; row < list.GetCount(); ++row) rows += list.GetString(row).utf8_string() + "\n";
    return rows;
  }
};

TEST_F(LargestEffectGui, TheLargestEffectOpensAndPlays) {
  const TCountedClock clock;
  std::string text = kFountain;
  const std::string line = "-- " + std::string(61, 'x') + "\n";
  while (text.size() + line.size() <= kMaxScriptFileBytes) text += line;
  const fs::path file = mDir / "large.lua";
  Spill(file, text);
  mFrame->LoadEffectFile(file.string());
  ASSERT_TRUE(PumpUntil([&] { return RowsSaying("large particle system selected") > 0; }, 60s)) << Rows();
  ASSERT_EQ(mFrame->GetLayers()->Get(0).text.size(), text.size()) << "the layer holds the whole text";
  // A shot, then shots until one shows particles drawn that moved since it, within a
  // number of the frame's ticks (each steps and draws the preview), however slowly a
  // loaded machine brings them.
  const TEventsSeen ticks({wxEVT_TIMER}, [this](wxEvent& event) {
    return static_cast<wxTimerEvent&>(event).GetTimer().GetOwner() == mFrame;
  });
  const TShot first = TakeShot(mDir / "large1.ppm");
  TScreenChange playing;
  PumpUntil(
      [&] {
        const TShot later = TakeShot(mDir / "large2.ppm");
        if (first.width == 0 || later.width != first.width) return false;
        playing = CompareGameScreen(later, first);
        return (playing.drawn > 100 && playing.moved > 100) || ticks.Seen() >= 600;
      },
      240s);
  EXPECT_GT(playing.moved, 100) << "the effect plays";
  EXPECT_EQ(RowsSaying("Not run"), 0) << Rows();
  EXPECT_EQ(RowsSaying("ran too long"), 0) << Rows();
}

}  // namespace
