// Closing layers and quitting under a virtual display, as a user does: closing any of
// three layers, by keys, the File menu or the pane's tool, leaves the others drawing and
// selected; quitting with a modified layer asks before anything is lost; every road that
// closes a layer keeps it when its save fails or the user cancels, and a Cancel at any
// question closes no layer at all; the built-in effect asks for a name to be saved under;
// with no layer the Script page takes no text; a file that is a layer already is never
// opened twice; F5 on the Script page leaves the caret where the user was typing; what a
// quit left in the temporary folder goes at the next start.
#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "guiharness.h"
#include "pagecleaner.h"

namespace {

using namespace kestrix_gui;
using namespace std::chrono_literals;

// One opaque square of particles in a pure colour at a place of the game screen.
std::string Square(const char* colour, int x) {
  return "SetNumParticles(8)\npPosition:Init(Vec2(" + std::to_string(x) + ", 150))\npScale:Init(Value(24))\npColor:Init(Color(" +
         colour + "))\nfunction Update(s) CreateParticles(8) end\n";
}

struct TLayerFile {
  const char* name;
  const char* colour;  // as the script writes it
  uint32_t pixel;      // as the screen shows it
  int x;
  std::string Text() const { return Square(colour, x); }
};
// Colours that nothing else on the screen shows.
const TLayerFile kLayers[] = {
    {"red", "1, 0, 0, 1", 0xFF0000, 200},
    {"green", "0, 1, 0, 1", 0x00FF00, 400},
    {"yellow", "1, 1, 0, 1", 0xFFFF00, 600},
};

int CountPixels(const TShot& shot, uint32_t pixel) {
  return int(std::count(shot.pixels.begin(), shot.pixels.end(), pixel));
}

// Where the Particle Systems pane's rows and tools are once the editor fills the screen.
constexpr int kRowX = 1480, kFirstRowY = 176, kRowHeight = 23;
constexpr int kDeleteToolX = 1458, kDeleteToolY = 135;
// The Properties pane's "Script" tab, and a point below the last line of its text.
constexpr int kScriptTabX = 139, kScriptTabY = 175, kScriptEndX = 200, kScriptEndY = 600;

// The File menu opens on its first item; these are the others' places below it.
constexpr int kCloseSystemItem = 6, kCloseAllItem = 7, kExitItem = 9;

void ChooseFileItem(const std::string& window, int downs) {
  ASSERT_TRUE(ChooseMenuItem(window, "alt+f", std::vector<std::string>(size_t(downs), "Down")))
      << "File menu item " << downs;
}

// Extra > "Add BlendMode Selector...": the fifth menu of the bar, its third item.
void ChooseAddBlendMode(const std::string& window) {
  ASSERT_TRUE(ChooseMenuItem(window, "alt+f", {"Right", "Right", "Right", "Right", "Down", "Down"}))
      << "Extra > Add BlendMode Selector";
}

enum class TCloseBy { kCtrlW, kFileMenu, kPaneTool };

class CloseGui : public EditorProcessTest {
 protected:
  // A container of the three coloured layers, side by side.
  fs::path MakeContainer() {
    const fs::path folder = mDir / "fx";
    fs::create_directories(folder);
    std::string container;
    int x = -200;
    for (const TLayerFile& layer : kLayers) {
      Spill(folder / (std::string(layer.name) + ".lua"), layer.Text());
      container += "CreateFx{spec=\"" + std::string(layer.name) + ".lua\",x=" + std::to_string(x) + ".00,y=0.00,layer=0};\n";
      x += 200;
    }
    Spill(folder / "three.lua", container);
    return folder / "three.lua";
  }
  // A click below the last line of the Script page puts the caret at the end of the text.
  void ClickScriptEnd() { ClickAt(kScriptEndX, kScriptEndY); }
  // Clicks a row of the Particle Systems pane and waits until its layer is selected.
  void SelectRow(const std::string& name, int row, const std::string& layer, bool selected) {
    const std::string line = layer + " particle system selected";
    const int seen = Count(name, line);
    ClickAt(kRowX, kFirstRowY + row * kRowHeight);
    // A click on the selected row selects nothing anew: the editor has taken it once it
    // takes keys again.
    if (selected) {
      ASSERT_TRUE(WaitUntilIdle(mWindow));
      return;
    }
    // A busy display may drop a click as it drops a hand's: the user clicks again.
    if (WaitForOutput(name, line, seen + 1, 5s)) return;
    ClickAt(kRowX, kFirstRowY + row * kRowHeight);
    ASSERT_TRUE(WaitForOutput(name, line, seen + 1)) << ReadFile(mDir / (name + ".out"));
  }
  // How often the output pane has shown the line.
  int Count(const std::string& name, const std::string& line) {
    const std::string output = ReadFile(mDir / (name + ".out"));
    int seen = 0;
    for (size_t at = output.find(line); at != std::string::npos; at = output.find(line, at + 1)) ++seen;
    return seen;
  }
  // Opens the container and waits until it has selected its first layer.
  void OpenThree(const std::string& window, const std::string& name, const fs::path& container) {
    OpenEffect(window, container);
    ASSERT_TRUE(WaitForOutput(name, "red particle system selected", 2)) << ReadFile(mDir / (name + ".out"));
    // The open command has run to its end: the pane lists the three rows clicked next.
    ASSERT_TRUE(WaitUntilIdle(window));
  }
  // A click at a point of the editor's window, which a window manager moves down by its
  // title bar.
  void ClickAt(int x, int y) {
    MovePointer(mLeft + x, mTop + y, "click 1");
  }
  // Where the editor's window starts on the screen; the window is kept for the waits.
  void FindOrigin(const std::string& window) {
    mWindow = window;
    std::istringstream info(Shell("xwininfo -id " + window));
    for (std::string line; std::getline(info, line);) {
      if (line.find("Absolute upper-left X:") != std::string::npos) mLeft = std::stoi(line.substr(line.find(':') + 1));
      if (line.find("Absolute upper-left Y:") != std::string::npos) mTop = std::stoi(line.substr(line.find(':') + 1));
    }
  }
  int mLeft = 0, mTop = 0;
  std::string mWindow;
  void Close(const std::string& window, TCloseBy by) {
    switch (by) {
      case TCloseBy::kCtrlW: Xdotool("windowfocus --sync " + window + " key ctrl+w"); break;
      case TCloseBy::kFileMenu: ChooseFileItem(window, kCloseSystemItem); break;
      case TCloseBy::kPaneTool: {
        ClickAt(kDeleteToolX, kDeleteToolY);
        ASSERT_TRUE(Answer("Warning", "alt+y")) << "the pane's tool asks first";
        break;
      }
    }
  }
};

// Which row is clicked before each close, and which layer must then be selected (by
// name): the File menu and Ctrl+W step back from a closed last row, the pane's tool
// selects the first. Each order is a test of its own, with an editor of its own: together
// they would take minutes, and a busy machine could stretch them past the test's limit.
struct TCloseOrder {
  const char* name;
  TCloseBy by;
  std::vector<int> rows;
  std::vector<const char*> selectedAfter;
};
const TCloseOrder kCloseOrders[] = {
    {"CtrlWFromTheLast", TCloseBy::kCtrlW, {2, 1, 0}, {"green", "red", nullptr}},
    {"CtrlWFromTheFirst", TCloseBy::kCtrlW, {0, 0, 0}, {"green", "yellow", nullptr}},
    {"FileMenuFromTheMiddle", TCloseBy::kFileMenu, {1, 1, 0}, {"yellow", "red", nullptr}},
    {"FileMenuLastThenFirst", TCloseBy::kFileMenu, {2, 0, 0}, {"green", "green", nullptr}},
    {"PaneToolFromTheLast", TCloseBy::kPaneTool, {2, 1, 0}, {"red", "red", nullptr}},
    {"PaneToolFromTheMiddle", TCloseBy::kPaneTool, {1, 0, 0}, {"red", "yellow", nullptr}},
};

void PrintTo(const TCloseOrder& order, std::ostream* out) { *out << order.name; }

class CloseInOrderGui : public CloseGui, public ::testing::WithParamInterface<TCloseOrder> {};

TEST_P(CloseInOrderGui, ClosingAnyLayerInAnyOrderLeavesTheOthersDrawingAndSelected) {
  const TCloseOrder& c = GetParam();
  const fs::path container = MakeContainer();
  {
    const std::string name = "editor";
    pid_t editor = 0;
    std::string window;
    ASSERT_TRUE(StartReadyEditor(&editor, &window, name));
    FindOrigin(window);
    OpenThree(window, name, container);
    std::vector<std::string> open = {"red", "green", "yellow"};
    std::string selected = "red";
    for (size_t step = 0; step < c.rows.size(); ++step) {
      SCOPED_TRACE("close " + std::to_string(step + 1));
      const std::string& layer = open[size_t(c.rows[step])];
      SelectRow(name, c.rows[step], layer, layer == selected);
      const std::string before = ReadFile(mDir / (name + ".out"));
      const std::string nextLine = std::string(c.selectedAfter[step] ? c.selectedAfter[step] : "") + " particle system selected";
      const int nextSeen = Count(name, nextLine);
      Close(window, c.by);
      open.erase(open.begin() + c.rows[step]);
      // Closed once the layer's particles have left the preview and the next layer is selected.
      const auto drawsTheOpenOnes = [&](const TShot& now) {
        return std::all_of(std::begin(kLayers), std::end(kLayers), [&](const TLayerFile& layer) {
          const bool kept = std::find(open.begin(), open.end(), layer.name) != open.end();
          return kept ? CountPixels(now, layer.pixel) > 200 : CountPixels(now, layer.pixel) == 0;
        });
      };
      const TShot shot = WaitForShot(mDir / (name + "_" + std::to_string(step) + ".ppm"), drawsTheOpenOnes);
      if (c.selectedAfter[step]) WaitForOutput(name, nextLine, nextSeen + 1);
      ASSERT_TRUE(IsRunning(editor)) << ReadFile(mDir / (name + ".err"));
      for (const std::string& title : VisibleWindowTitles()) EXPECT_EQ(title, "Kestrix") << "no other window";
      const std::string after = ReadFile(mDir / (name + ".out")).substr(before.size());
      const size_t last = after.rfind(" particle system selected");
      if (c.selectedAfter[step]) {
        ASSERT_NE(last, std::string::npos) << after;
        selected = c.selectedAfter[step];
        EXPECT_EQ(after.substr(after.rfind('\n', last) + 1, last - after.rfind('\n', last) - 1), c.selectedAfter[step]);
      } else {
        EXPECT_EQ(last, std::string::npos) << "nothing left to select:\n" << after;
      }
      for (const TLayerFile& layer : kLayers) {
        const bool kept = std::find(open.begin(), open.end(), layer.name) != open.end();
        if (kept) {
          EXPECT_GT(CountPixels(shot, layer.pixel), 200) << layer.name << " still draws";
        } else {
          EXPECT_EQ(CountPixels(shot, layer.pixel), 0) << layer.name << " is gone";
        }
      }
    }
    CloseAndExpectCleanExit(editor, window, name);
  }
}

INSTANTIATE_TEST_SUITE_P(Orders, CloseInOrderGui, ::testing::ValuesIn(kCloseOrders),
                         [](const ::testing::TestParamInfo<TCloseOrder>& info) { return std::string(info.param.name); });

enum class TQuitBy { kAltX, kFileMenu, kCloseButton };

// The quit command as the user gives it.
void Quit(const std::string& window, TQuitBy by) {
  switch (by) {
    case TQuitBy::kAltX:
      // Taken once the window goes or asks about a modified layer.
      PressUntil(window, "alt+x", [&] {
        return !IsViewable(window) || !FindWindow("Save changes\\?").empty();
      });
      break;
    case TQuitBy::kFileMenu: ChooseFileItem(window, kExitItem); break;
    case TQuitBy::kCloseButton: {
      // The window manager's close button: the right end of the title bar of the frame it
      // put around the window.
      const std::string tree = Shell("xwininfo -children -id " + window);
      const size_t at = tree.find("Parent window id: ");
      ASSERT_NE(at, std::string::npos) << tree;
      const std::string frame = tree.substr(at + 18, tree.find(' ', at + 18) - at - 18);
      std::istringstream geometry(Shell("xdotool getwindowgeometry --shell " + frame));
      int x = 0, y = 0, width = 0;
      for (std::string line; std::getline(geometry, line);) {
        if (line.rfind("X=", 0) == 0) x = std::stoi(line.substr(2));
        if (line.rfind("Y=", 0) == 0) y = std::stoi(line.substr(2));
        if (line.rfind("WIDTH=", 0) == 0) width = std::stoi(line.substr(6));
      }
      ASSERT_GT(width, 100) << "the frame of " << frame;
      MovePointer(x + width - 8, y + 8, "click 1");
      break;
    }
  }
}

// Two layers are modified; the first quit is cancelled, the second answers for each. A
// test for each road, as for the orders of closing.
struct TQuitCase {
  const char* name;
  TQuitBy by;
  const char* redAnswer;
  const char* greenAnswer;
};
const TQuitCase kQuitCases[] = {
    {"AltX", TQuitBy::kAltX, "alt+y", "alt+n"},
    {"FileMenu", TQuitBy::kFileMenu, "alt+n", "alt+y"},
    {"CloseButton", TQuitBy::kCloseButton, "alt+y", "alt+y"},
};

void PrintTo(const TQuitCase& quit, std::ostream* out) { *out << quit.name; }

class QuitGui : public CloseGui, public ::testing::WithParamInterface<TQuitCase> {};

TEST_P(QuitGui, QuittingWithModifiedLayersAsksAboutEachAndCancelStays) {
  const TQuitCase& c = GetParam();
  const fs::path container = MakeContainer();
  const fs::path folder = container.parent_path();
  {
    const std::string name = "editor";
    for (const TLayerFile& layer : kLayers) Spill(folder / (std::string(layer.name) + ".lua"), layer.Text());
    if (c.by == TQuitBy::kCloseButton) {
      ASSERT_TRUE(StartWindowManager());
    }
    pid_t editor = 0;
    std::string window;
    ASSERT_TRUE(StartReadyEditor(&editor, &window, name));
    FindOrigin(window);
    OpenThree(window, name, container);
    ClickScriptEnd();
    Xdotool("type --delay 60 ' --r'");
    SelectRow(name, 1, "green", false);
    ClickScriptEnd();
    Xdotool("type --delay 60 ' --g'");

    Quit(window, c.by);
    ASSERT_TRUE(AnswerSaveQuestion("Escape")) << "the first modified layer is asked about";
    ASSERT_TRUE(WaitUntilIdle(window));
    ASSERT_TRUE(IsRunning(editor)) << "Cancel keeps the editor";
    EXPECT_EQ(FindWindow("Save changes\\?"), "") << "and asks nothing more";

    Quit(window, c.by);
    ASSERT_TRUE(AnswerSaveQuestion(c.redAnswer));
    ASSERT_TRUE(AnswerSaveQuestion(c.greenAnswer));
    EXPECT_EQ(WaitExit(editor, 30s), 0);
    const auto expected = [](const TLayerFile& layer, const char* answer, const char* typed) {
      return layer.Text() + (std::string(answer) == "alt+y" ? typed : "");
    };
    EXPECT_EQ(ReadFile(folder / "red.lua"), expected(kLayers[0], c.redAnswer, " --r"));
    EXPECT_EQ(ReadFile(folder / "green.lua"), expected(kLayers[1], c.greenAnswer, " --g"));
    EXPECT_EQ(ReadFile(folder / "yellow.lua"), kLayers[2].Text()) << "an unmodified layer is not asked about";
    const std::string errors = ReadFile(mDir / (name + ".err"));
    EXPECT_EQ(errors.find("Sanitizer"), std::string::npos) << errors;
  }
}

INSTANTIATE_TEST_SUITE_P(Roads, QuitGui, ::testing::ValuesIn(kQuitCases),
                         [](const ::testing::TestParamInfo<TQuitCase>& info) { return std::string(info.param.name); });

// The ways a layer goes: each asks about the modified layer, and a save that fails or a
// Cancel keeps it and stops the command. A test for each road, with an editor of its own,
// that walks it with each answer in turn.
enum class TRoad { kCtrlW, kCloseMenu, kPaneTool, kCloseAll, kOpenClearing, kNewSystem };

struct TRoadCase {
  const char* name;
  TRoad road;
  std::vector<const char*> answers;  // to "Save changes?", one walk each
};
const TRoadCase kRoadCases[] = {
    {"NewSystem", TRoad::kNewSystem, {"alt+y"}},
    {"CtrlW", TRoad::kCtrlW, {"alt+y", "Escape"}},
    {"CloseMenu", TRoad::kCloseMenu, {"alt+y"}},
    {"PaneTool", TRoad::kPaneTool, {"alt+y", "Escape"}},
    {"CloseAll", TRoad::kCloseAll, {"alt+y", "Escape"}},
    {"OpenClearing", TRoad::kOpenClearing, {"alt+y"}},
};

void PrintTo(const TRoadCase& road, std::ostream* out) { *out << road.name; }

class CloseRoadGui : public CloseGui, public ::testing::WithParamInterface<TRoadCase> {};

TEST_P(CloseRoadGui, KeepsTheLayerWhenItsSaveFailsOrIsCancelled) {
  const TRoadCase& c = GetParam();
  const fs::path folder = mDir / "fx", locked = folder / "red.lua", other = folder / "green.lua";
  fs::create_directories(folder);
  fs::create_directories(mDir / "game" / "assets" / "fx");  // a valid game for New System
  Spill(locked, kLayers[0].Text());
  Spill(other, kLayers[1].Text());
  fs::permissions(locked, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  // Opened from the recent list, which leaves the choosers' folder as it is.
  std::ofstream(mDir / "config" / "kestrix.conf", std::ios::app)
      << "OpenPath=" << folder.string() << "/\nfile1=" << locked.string() << "\n";
  ASSERT_TRUE(StartWindowManager());
  RunAsOrdinaryUser();
  pid_t editor = 0;
  std::string window;
  ASSERT_TRUE(StartReadyEditor(&editor, &window));
  FindOrigin(window);
  ASSERT_FALSE(OpenMenu(window, "alt+f").empty());
  for (int i = 0; i < 8; ++i) ASSERT_TRUE(MoveInMenu("Down")) << "File menu, down " << i;
  ASSERT_FALSE(EnterSubmenu().empty()) << "Recent Files opens";
  ASSERT_TRUE(ActivateMenuItem());
  ASSERT_TRUE(WaitForOutput("editor", "red particle system selected")) << ReadFile(mDir / "editor.out");
  ASSERT_TRUE(WaitUntilIdle(window));  // the Script page shows the file clicked next
  ClickScriptEnd();
  Xdotool("type --delay 60 ' --r'");

  const std::string refused = "Error: Couldn't write to file [" + locked.string() + "]";
  int refusals = 0, step = 0;
  for (const char* answer : c.answers) {
    SCOPED_TRACE(std::string("answer ") + answer);
    switch (c.road) {
      case TRoad::kCtrlW: Close(window, TCloseBy::kCtrlW); break;
      case TRoad::kCloseMenu: Close(window, TCloseBy::kFileMenu); break;
      case TRoad::kPaneTool: Close(window, TCloseBy::kPaneTool); break;
      case TRoad::kCloseAll: ChooseFileItem(window, kCloseAllItem); break;
      case TRoad::kOpenClearing:
        OpenEffect(window, other);
        ASSERT_TRUE(Answer("Load Particle", "Return")) << "Clear old systems";
        break;
      case TRoad::kNewSystem: RunNewEffectWizard(window, 0, "fresh", "fresh.lua"); break;
    }
    ASSERT_TRUE(AnswerSaveQuestion(answer)) << "the modified layer is asked about";
    if (std::string(answer) == "alt+y") {
      ++refusals;
      ASSERT_TRUE(WaitForOutput("editor", refused, refusals)) << ReadFile(mDir / "editor.out");
      EXPECT_TRUE(Answer("Error", "Return")) << "the failed save is reported";
    }
    ASSERT_TRUE(WaitUntilIdle(window));
    EXPECT_EQ(FindWindow("Save changes\\?"), "") << "the command stopped: nothing more is asked";
    const TShot shot = TakeShot(mDir / ("road" + std::to_string(step++) + ".ppm"));
    EXPECT_GT(CountPixels(shot, kLayers[0].pixel), 200) << "the layer is still there";
    EXPECT_EQ(CountPixels(shot, kLayers[1].pixel), 0) << "nothing replaced it";
  }
  const std::string output = ReadFile(mDir / "editor.out");
  EXPECT_EQ(output.find("green particle system selected"), std::string::npos) << output;
  EXPECT_EQ(output.find("fresh particle system selected"), std::string::npos) << output;
  EXPECT_EQ(Count("editor", refused), refusals);
  CloseAndExpectCleanExit(editor, window, "editor", 1);
  EXPECT_EQ(ReadFile(locked), kLayers[0].Text());
}

INSTANTIATE_TEST_SUITE_P(Roads, CloseRoadGui, ::testing::ValuesIn(kRoadCases),
                         [](const ::testing::TestParamInfo<TRoadCase>& info) { return std::string(info.param.name); });

// Open with "Clear old systems" over three layers, the first and the third modified and
// the second saved: No for the first and Cancel for the third closes nothing; every layer
// stays open with its edit, and the file is not opened.
TEST_F(CloseGui, ACancelAfterANoClosesNoLayerAndKeepsEveryEdit) {
  const fs::path container = MakeContainer();
  const fs::path folder = container.parent_path(), other = folder / "other.lua";
  Spill(other, Square("0, 0, 1, 1", 300));
  ASSERT_TRUE(StartWindowManager());
  pid_t editor = 0;
  std::string window;
  ASSERT_TRUE(StartReadyEditor(&editor, &window));
  FindOrigin(window);
  OpenThree(window, "editor", container);
  ClickScriptEnd();
  Xdotool("type --delay 60 ' --r'");
  SelectRow("editor", 1, "green", false);
  ClickScriptEnd();
  Xdotool("type --delay 60 ' --g'");
  Xdotool("windowfocus --sync " + window + " key ctrl+s");
  ASSERT_TRUE(WaitForOutput("editor", "Saved file [" + (folder / "green.lua").string() + "]"));
  SelectRow("editor", 2, "yellow", false);
  ClickScriptEnd();
  Xdotool("type --delay 60 ' --y'");

  OpenEffect(window, other);
  ASSERT_TRUE(Answer("Load Particle", "Return")) << "Clear old systems";
  ASSERT_TRUE(AnswerSaveQuestion("alt+n")) << "red";
  ASSERT_TRUE(AnswerSaveQuestion("Escape")) << "yellow";
  ASSERT_TRUE(WaitUntilIdle(window));
  EXPECT_EQ(FindWindow("Save changes\\?"), "") << "nothing more is asked";
  const TShot shot = TakeShot(mDir / "cancelled.ppm");
  for (const TLayerFile& layer : kLayers) EXPECT_GT(CountPixels(shot, layer.pixel), 200) << layer.name << " still draws";
  const std::string output = ReadFile(mDir / "editor.out");
  EXPECT_EQ(output.find("other particle system selected"), std::string::npos) << output;

  // Both edits are still there: quitting asks about the two layers again, and saves them.
  Quit(window, TQuitBy::kAltX);
  ASSERT_TRUE(AnswerSaveQuestion("alt+y")) << "red is still modified";
  ASSERT_TRUE(AnswerSaveQuestion("alt+y")) << "yellow is still modified";
  EXPECT_EQ(WaitExit(editor, 30s), 0);
  EXPECT_EQ(ReadFile(folder / "red.lua"), kLayers[0].Text() + " --r");
  EXPECT_EQ(ReadFile(folder / "green.lua"), kLayers[1].Text() + " --g");
  EXPECT_EQ(ReadFile(folder / "yellow.lua"), kLayers[2].Text() + " --y");
}

TEST_F(CloseGui, TheBuiltInEffectAsksForANameAndWithNoLayerTheScriptPageTakesNoText) {
  const fs::path out = mDir / "out";
  fs::create_directories(out);
  fs::create_directories(mDir / "game" / "assets" / "fx");
  std::ofstream(mDir / "config" / "kestrix.conf", std::ios::app) << "OpenPath=" << out.string() << "/\n";
  ASSERT_TRUE(StartWindowManager());
  pid_t editor = 0;
  std::string window;
  ASSERT_TRUE(StartReadyEditor(&editor, &window));
  FindOrigin(window);
  ClickAt(kScriptTabX, kScriptTabY);
  ClickScriptEnd();
  Xdotool("key ctrl+End");
  Xdotool("type --delay 60 ' --b'");

  // Ctrl+S asks for a name; cancelled, nothing is written.
  Xdotool("windowfocus --sync " + window + " key ctrl+s");
  EXPECT_TRUE(Answer("Save particle system as...", "Escape")) << "a name is asked for";
  // New System replacing it: Yes to the question asks for a name; cancelled, the built-in
  // effect stays and the new one is not loaded.
  RunNewEffectWizard(window, 0, "fresh", "fresh.lua");
  ASSERT_TRUE(AnswerSaveQuestion("alt+y"));
  EXPECT_TRUE(Answer("Save particle system as...", "Escape")) << "a name is asked for";
  ASSERT_TRUE(WaitUntilIdle(window));
  std::string output = ReadFile(mDir / "editor.out");
  EXPECT_EQ(output.find("fresh particle system selected"), std::string::npos) << output;
  EXPECT_FALSE(fs::exists(mDir / "game" / "assets" / "TestParticle.lua"));
  EXPECT_EQ(output.find("Saved file [TestParticle.lua]"), std::string::npos) << output;

  // Closed with Ctrl+W: Yes, then a name; the layer goes once it is saved there.
  Xdotool("windowfocus --sync " + window + " key ctrl+w");
  ASSERT_TRUE(AnswerSaveQuestion("alt+y"));
  ASSERT_TRUE(SaveInChooser("Save particle system as...", "mine.lua")) << "a name is asked for";
  ASSERT_TRUE(WaitForOutput("editor", "Saved file [" + (out / "mine.lua").string() + "]")) << ReadFile(mDir / "editor.out");
  const std::string saved = ReadFile(out / "mine.lua");
  EXPECT_EQ(saved.substr(saved.size() - 4), " --b") << saved;
  EXPECT_FALSE(fs::exists(mDir / "game" / "assets" / "TestParticle.lua"));

  // No layer: typing on the Script page leaves it empty, and the commands that write into
  // it say a layer must be selected.
  ASSERT_TRUE(WaitUntilIdle(window));
  const auto inkOnPage = [&](const std::string& shotName) {
    const TShot shot = TakeShot(mDir / shotName);
    int ink = 0;
    for (int y = mTop + kScriptTabY + 20; y < mTop + kScriptEndY; ++y)
      for (int x = mLeft + 30; x < mLeft + 400; ++x)
        if ((shot.At(x, y) & 0xFFFFFF) < 0x404040) ++ink;
    return ink;
  };
  ClickAt(kScriptTabX, kScriptTabY);
  const int blank = inkOnPage("blank.ppm");
  ClickScriptEnd();
  Xdotool("type --delay 60 'lost words'");
  ASSERT_TRUE(WaitUntilIdle(window));  // the keys went before the menu's
  EXPECT_LT(inkOnPage("typed.ppm"), blank + 40) << "no text on the page";
  ChooseAddBlendMode(window);
  EXPECT_TRUE(Answer("Error", "Return")) << "an add-control command needs a layer";
  EXPECT_TRUE(FindWindow("Add Blend Mode Selector").empty());
  Xdotool("windowfocus --sync " + window + " key ctrl+s");
  EXPECT_TRUE(Answer("Error", "Return")) << "so does a save";
  CloseAndExpectCleanExit(editor, window, "editor");
}

TEST_F(CloseGui, OpeningAFileThatIsALayerSelectsThatLayer) {
  const fs::path folder = mDir / "fx";
  fs::create_directories(folder);
  for (const TLayerFile& layer : kLayers) Spill(folder / (std::string(layer.name) + ".lua"), layer.Text());
  pid_t editor = 0;
  std::string window;
  ASSERT_TRUE(StartReadyEditor(&editor, &window));
  OpenEffect(window, folder / "red.lua");
  ASSERT_TRUE(WaitForOutput("editor", "red particle system selected")) << ReadFile(mDir / "editor.out");
  OpenEffect(window, folder / "green.lua");
  ASSERT_TRUE(Answer("Load Particle", "Down Return")) << "Append to current system";
  ASSERT_TRUE(WaitForOutput("editor", "green particle system selected")) << ReadFile(mDir / "editor.out");

  // Opened again, by its own path and through a link: no question, the layer is selected.
  fs::create_symlink(folder / "red.lua", mDir / "link.lua");
  for (const fs::path& path : {folder / "red.lua", mDir / "link.lua"}) {
    SCOPED_TRACE(path.string());
    const int selected = Count("editor", "red particle system selected");
    OpenEffect(window, path);
    ASSERT_TRUE(WaitForOutput("editor", "red particle system selected", selected + 1)) << ReadFile(mDir / "editor.out");
    EXPECT_EQ(Count("editor", "File [" + path.string() + "] is already open as layer red"), 1);
    EXPECT_TRUE(FindWindow("Load Particle").empty()) << "nothing to clear or append";
    ASSERT_TRUE(WaitUntilIdle(window));
  }
  // Two layers: two closes leave nothing drawn.
  for (int i = 0; i < 2; ++i) {
    Xdotool("windowfocus --sync " + window + " key ctrl+w");
    ASSERT_TRUE(WaitUntilIdle(window));
  }
  const TShot shot = WaitForShot(mDir / "end.ppm", [&](const TShot& now) {
    return CountPixels(now, kLayers[0].pixel) == 0 && CountPixels(now, kLayers[1].pixel) == 0;
  });
  EXPECT_EQ(CountPixels(shot, kLayers[0].pixel), 0);
  EXPECT_EQ(CountPixels(shot, kLayers[1].pixel), 0);
  CloseAndExpectCleanExit(editor, window, "editor");
}

TEST_F(CloseGui, F5OnTheScriptPageLeavesTheCaretWhereTheUserTypes) {
  const fs::path file = mDir / "slider.lua";
  const std::string text = "mSize = GUI_Slider(24, \"Size\", 0, 50);\n" + kLayers[0].Text();
  Spill(file, text);
  pid_t editor = 0;
  std::string window;
  ASSERT_TRUE(StartReadyEditor(&editor, &window));
  OpenEffect(window, file);
  ASSERT_TRUE(WaitForOutput("editor", "slider particle system selected")) << ReadFile(mDir / "editor.out");
  ASSERT_TRUE(WaitUntilIdle(window));  // the open command has shown the slider's page
  ClickAt(kScriptTabX, kScriptTabY);
  ClickScriptEnd();
  Xdotool("key F5");
  // The run and the page it rebuilt are done before the keys come.
  ASSERT_TRUE(WaitUntilIdle(window));
  Xdotool("type --delay 80 'abc xyz'");
  Xdotool("key ctrl+s");
  ASSERT_TRUE(WaitForOutput("editor", "Saved file [" + file.string() + "]"));
  EXPECT_EQ(ReadFile(file), text + "abc xyz");
  CloseAndExpectCleanExit(editor, window, "editor");
}

// Quitting leaves what the page cleaner had still to remove, and the next start removes
// it beside the window: a page folder a quit left goes; another program's folder stays.
TEST_F(CloseGui, TheNextStartRemovesThePageFoldersAQuitLeft) {
  const fs::path temp = mDir / "tmp";
  const fs::path left = temp / (std::string(kPageFolderPrefix) + "q1w2e3"), other = temp / "TMP_q1w2e3";
  fs::create_directories(left);
  fs::create_directories(other);
  for (int i = 1; i <= 1000; ++i) Spill(left / ("image" + std::to_string(i) + ".bmp"), "BM");
  Spill(other / "note.txt", "kept");
  setenv("TMPDIR", temp.c_str(), 1);
  pid_t editor = 0;
  std::string window;
  const ::testing::AssertionResult started = StartReadyEditor(&editor, &window);
  unsetenv("TMPDIR");
  ASSERT_TRUE(started);
  EXPECT_TRUE(WaitUntil([&] { return !fs::exists(left); }, 30s)) << "the folder the quit left is removed";
  CloseAndExpectCleanExit(editor, window, "editor");
  EXPECT_EQ(ReadFile(other / "note.txt"), "kept");
}

// Close All over two layers of one file, each edited, Yes to both: the file can keep one
// text, so the editor asks which, in a list of the two rows; the row chosen is written,
// and the other's changes are said to be not saved.
TEST_F(CloseGui, ClosingTwoEditedLayersOfOneFileAsksWhichTextTheFileKeeps) {
  const fs::path folder = mDir / "fx";
  fs::create_directories(folder);
  Spill(folder / "red.lua", kLayers[0].Text());
  Spill(folder / "twice.lua", "CreateFx{spec=\"red.lua\",x=-200.00,y=0.00,layer=0};\n"
                              "CreateFx{spec=\"red.lua\",x=200.00,y=0.00,layer=0};\n");
  ASSERT_TRUE(StartWindowManager());
  pid_t editor = 0;
  std::string window;
  ASSERT_TRUE(StartReadyEditor(&editor, &window));
  FindOrigin(window);
  OpenEffect(window, folder / "twice.lua");
  ASSERT_TRUE(WaitForOutput("editor", "red particle system selected", 2)) << ReadFile(mDir / "editor.out");
  // The open is done once both layers draw.
  EXPECT_GT(CountPixels(WaitForShot(mDir / "opened.ppm",
                                    [](const TShot& shot) { return CountPixels(shot, kLayers[0].pixel) > 0; }),
                        kLayers[0].pixel),
            0);
  ClickScriptEnd();
  Xdotool("type --delay 60 ' --one'");
  SelectRow("editor", 1, "red", false);
  ClickScriptEnd();
  Xdotool("type --delay 60 ' --two'");

  ChooseFileItem(window, kCloseAllItem);
  ASSERT_TRUE(AnswerSaveQuestion("alt+y")) << "row 1";
  ASSERT_TRUE(AnswerSaveQuestion("alt+y")) << "row 2";
  const std::string choice = WaitForWindow("One file, several layers", 15s);
  ASSERT_FALSE(choice.empty()) << ReadFile(mDir / "editor.out");
  ASSERT_TRUE(WaitUntilDrawn(choice));
  Xdotool("windowfocus --sync " + choice + " key Down");
  Xdotool("windowfocus --sync " + choice + " key Return");
  WaitUntil([&] { return FindWindow("One file, several layers").empty(); }, 10s);
  ASSERT_TRUE(WaitForOutput("editor", "Saved file [" + (folder / "red.lua").string() + "]")) << ReadFile(mDir / "editor.out");
  EXPECT_TRUE(WaitForOutput("editor", "Not saved: the changes of layer red (row 1)")) << ReadFile(mDir / "editor.out");
  EXPECT_EQ(ReadFile(folder / "red.lua"), kLayers[0].Text() + " --two") << "the text of the row chosen";
  const TShot closed =
      WaitForShot(mDir / "closed.ppm", [](const TShot& shot) { return CountPixels(shot, kLayers[0].pixel) == 0; });
  EXPECT_EQ(CountPixels(closed, kLayers[0].pixel), 0) << "both layers closed";
  Quit(window, TQuitBy::kAltX);
  EXPECT_EQ(WaitExit(editor, 30s), 0);
}

}  // namespace
