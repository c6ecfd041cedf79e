// The editor's document under a virtual display, driven as a user does: typing on the
// Script page becomes undoable history, a drag in the canvas moves a layer and undoes,
// the toolbar shows its tools in order, and a two-layer container opened, edited, saved
// and opened again keeps its texts byte for byte.
#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "guiharness.h"

namespace {

using namespace kestrix_gui;
using namespace std::chrono_literals;

// Starts with a two-byte character: positions after it count bytes.
const char* const kEffectA =
    "-- \xc3\xa9" "clat\r\nSetNumParticles(4)\r\npPosition:Init(dLocus)\r\npScale:Init(Value(20))\r\n"
    "pColor:Init(Color(1, 1, 1, 1))\r\nfunction Update(s) CreateParticles(4) end\r\n";
// LF lines and a tab, which saves keep.
const char* const kEffectB =
    "SetNumParticles(2)\n\tpPosition:Init(dLocus)\npScale:Init(Value(10))\nfunction Update(s) CreateParticles(2) end\n";

class LayersGui : public EditorProcessTest {
 protected:
  // A container of two effects in the test's folder.
  fs::path MakeContainer() {
    const fs::path folder = mDir / "fx";
    fs::create_directories(folder);
    Spill(folder / "a.lua", kEffectA);
    Spill(folder / "b.lua", kEffectB);
    Spill(folder / "fire.lua",
          "CreateFx{spec=\"a.lua\",x=-100.00,y=20.00,layer=0};\nCreateFx{spec=\"b.lua\",x=150.00,y=-40.00,layer=0};\n");
    return folder;
  }
  // Puts the caret at the start or the end of the Script page.
  void ClickScriptPage(const char* where = "ctrl+Home") {
    MovePointer(200, 600, "click 1");
    Xdotool(std::string("key ") + where);
  }
};

TEST_F(LayersGui, TypingOnTheScriptPageIsUndoneAndAContainerRoundTripKeepsItsTexts) {
  const fs::path folder = MakeContainer();
  pid_t editor = 0;
  std::string window;
  ASSERT_TRUE(StartReadyEditor(&editor, &window));

  OpenEffect(window, folder / "fire.lua");
  ASSERT_TRUE(WaitForOutput("editor", "a particle system selected")) << ReadFile(mDir / "editor.out");

  // Three characters typed at the end, saved; three undos, saved again: the file is as
  // it was.
  ClickScriptPage("ctrl+End");
  Xdotool("type --delay 80 xyz");
  Xdotool("key ctrl+s");
  const std::string saved = "Saved file [" + (folder / "a.lua").string() + "]";
  ASSERT_TRUE(WaitForOutput("editor", saved, 1));
  EXPECT_EQ(ReadFile(folder / "a.lua"), kEffectA + std::string("xyz"));
  for (int i = 0; i < 3; ++i) Xdotool("key ctrl+z");
  Xdotool("key ctrl+s");
  ASSERT_TRUE(WaitForOutput("editor", saved, 2));
  EXPECT_EQ(ReadFile(folder / "a.lua"), kEffectA) << "each typed character undone";
  Xdotool("key ctrl+y");
  Xdotool("key ctrl+s");
  ASSERT_TRUE(WaitForOutput("editor", saved, 3));
  EXPECT_EQ(ReadFile(folder / "a.lua"), kEffectA + std::string("x")) << "and one redone";

  // Edit again and save the container: File, fourth item down.
  ClickScriptPage();
  Xdotool("type --delay 80 e1");
  Xdotool("key Return");
  ASSERT_TRUE(ChooseMenuItem(window, "alt+f", {"Down", "Down", "Down", "Down"}));  // Save Container
  ASSERT_TRUE(WaitForOutput("editor", "particle container file saved.")) << ReadFile(mDir / "editor.out");
  const std::string container = ReadFile(folder / "fire.lua");
  const std::string a = ReadFile(folder / "a.lua"), b = ReadFile(folder / "b.lua");
  EXPECT_EQ(a, "e1\r\n" + std::string(kEffectA) + "x") << "a line break typed into CR LF lines is CR LF";
  EXPECT_EQ(b, kEffectB);
  EXPECT_EQ(container,
            "CreateFx{spec=\"a.lua\",x=-100.00,y=20.00,layer=0};\nCreateFx{spec=\"b.lua\",x=150.00,y=-40.00,layer=0};\n");

  // Open the container again, replacing what is open, and save it unchanged: the same bytes.
  OpenEffect(window, folder / "fire.lua");
  const std::string question = WaitForWindow("Load Particle", 15s);
  ASSERT_FALSE(question.empty()) << "real layers are open: replace or append";
  Xdotool("key Return");  // "Clear old systems"
  ASSERT_TRUE(WaitForOutput("editor", "a particle system selected", 3));
  ASSERT_TRUE(ChooseMenuItem(window, "alt+f", {"Down", "Down", "Down", "Down"}));  // Save Container
  ASSERT_TRUE(WaitForOutput("editor", "particle container file saved.", 2));
  EXPECT_EQ(ReadFile(folder / "a.lua"), a);
  EXPECT_EQ(ReadFile(folder / "b.lua"), b);
  EXPECT_EQ(ReadFile(folder / "fire.lua"), container);

  CloseAndExpectCleanExit(editor, window, "editor");
}

// The selected system's magenta cross anywhere on the screen: its centre, or (-1, -1).
std::pair<int, int> FindSelectedCross(const TShot& shot) {
  return kestrix_gui::FindSelectedCross(shot, 0, 0, shot.width - 1, shot.height - 1);
}

TEST_F(LayersGui, ACanvasDragMovesTheLayerAndUndoPutsItBack) {
  pid_t editor = 0;
  std::string window;
  ASSERT_TRUE(StartReadyEditor(&editor, &window));
  const auto [cx, cy] = FindSelectedCross(
      WaitForShot(mDir / "before.ppm", [](const TShot& shot) { return FindSelectedCross(shot).first >= 0; }));
  ASSERT_GE(cx, 0) << "the selected system's cross is drawn";

  MovePointer(cx, cy);
  Xdotool("mousedown 1");
  for (int step = 1; step <= 4; ++step)
    MovePointer(cx + 15 * step, cy + 5 * step);
  Xdotool("mouseup 1");
  const auto crossAt = [&](const char* file, std::pair<int, int> expected) {
    return [this, file, expected] { return FindSelectedCross(TakeShot(mDir / file)) == expected; };
  };
  const auto where = [&](const char* file) {
    const auto [x, y] = FindSelectedCross(TakeShot(mDir / file));
    return "; the cross is at " + std::to_string(x) + ", " + std::to_string(y) + ", from " + std::to_string(cx) + ", " +
           std::to_string(cy);
  };
  EXPECT_TRUE(WaitUntil(crossAt("dragged.ppm", {cx + 60, cy + 20}), 10s)) << "the drag moves it" << where("dragged.ppm");

  // A key that brought nothing is pressed again: a second undo or redo of the one step
  // there is changes nothing.
  EXPECT_TRUE(PressUntil(window, "ctrl+z", crossAt("undone.ppm", {cx, cy}))) << "undo puts it back" << where("undone.ppm");
  EXPECT_TRUE(PressUntil(window, "ctrl+y", crossAt("redone.ppm", {cx + 60, cy + 20})))
      << "redo moves it again" << where("redone.ppm");

  CloseAndExpectCleanExit(editor, window, "editor");
}

// The left edges of the places where a tool drawing appears.
std::vector<int> FindTool(const TShot& shot, const char* name, int rows) {
  std::vector<int> lefts;
  for (const auto& [left, top] : FindToolPlaces(shot, name, rows)) lefts.push_back(left);
  return lefts;
}

TEST_F(LayersGui, TheToolbarShowsItsToolsInOrder) {
  pid_t editor = 0;
  std::string window;
  ASSERT_TRUE(StartReadyEditor(&editor, &window));
  const TShot shot = TakeShot(mDir / "toolbar.ppm");
  ASSERT_GT(shot.width, 0);
  // "Texture" shows the "System" drawing: it is the second place of that drawing.
  const std::vector<std::pair<const char*, int>> order = {
      {"New", 0},    {"Open", 0},   {"Save", 0},  {"Undo", 0},   {"Redo", 0},  {"GO", 0},
      {"Global", 0}, {"System", 0}, {"Slider", 0}, {"System", 1}, {"Choice", 0}, {"Color", 0},
      {"Doc", 0},    {"Graph", 0},  {"Bkg", 0},   {"Help", 0}};
  int last = -1;
  for (const auto& [name, nth] : order) {
    const std::vector<int> places = FindTool(shot, name, 160);
    ASSERT_GT(int(places.size()), nth) << name << " is on the toolbar";
    EXPECT_GT(places[size_t(nth)], last) << name << " comes after the tool before it";
    last = places[size_t(nth)];
  }
  EXPECT_EQ(FindTool(shot, "System", 160).size(), 2u) << "System and Texture share one picture";
  CloseAndExpectCleanExit(editor, window, "editor");
}

}  // namespace
