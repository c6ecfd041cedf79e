// A pane hidden from the View menu, under a virtual display: an effect opened meanwhile
// builds its page there, and the keys still answer (F5 runs the layers again, Ctrl+O
// opens the file selector); shown again, the pane is laid out at a size it can take. No
// toolkit critical or warning is written on the way.
#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "guiharness.h"

namespace {

using namespace kestrix_gui;
using namespace std::chrono_literals;

struct THiddenPane {
  const char* name;
  int item;            // its row in the View menu
  bool hiddenAtStart;  // shown first, then hidden
};
const THiddenPane kPanes[] = {
    {"Layers", 0, false},
    {"Properties", 1, false},
    {"History", 2, true},
    {"Output", 3, false},
};

class HiddenPaneGui : public EditorProcessTest, public ::testing::WithParamInterface<THiddenPane> {
 protected:
  void TogglePane(const std::string& window) {
    ASSERT_TRUE(ChooseMenuItem(window, "alt+v", std::vector<std::string>(size_t(GetParam().item), "Down")))
        << "View > " << GetParam().name;
  }
  // The toolkit's complaints (warnings and criticals) in the editor's stderr from `from` on.
  std::vector<std::string> ComplaintsFrom(size_t from) {
    const std::string err = ReadFile(mDir / "editor.err");
    const std::string part = from < err.size() ? err.substr(from) : std::string();
    std::vector<std::string> lines = ToolkitComplaints(part);
    for (const std::string& line : ToolkitCriticals(part, false))
      if (std::find(lines.begin(), lines.end(), line) == lines.end()) lines.push_back(line);
    return lines;
  }
};

TEST_P(HiddenPaneGui, TheKeysAnswerWithThePaneHiddenAndItShowsAgainWhole) {
  fs::create_directories(mDir / "fx");
  // A control on its page, and a line printed on each run: the run's mark on standard
  // output, which the Output pane's next line flushes.
  std::ofstream(mDir / "fx" / "slid.lua", std::ios::binary)
      << "gA = GUI_Slider(1.00,\"A\",0,10)\nprint(\"ran\")\nSetNumParticles(8)\n"
         "function Update(s) CreateParticles(8) end\n";
  pid_t editor = 0;
  std::string window;
  ASSERT_TRUE(StartReadyEditor(&editor, &window));
  if (GetParam().hiddenAtStart) TogglePane(window);
  TogglePane(window);
  ASSERT_TRUE(WaitUntilIdle(window));
  EXPECT_EQ(ComplaintsFrom(0), std::vector<std::string>{}) << "hiding the pane";

  OpenEffect(window, mDir / "fx" / "slid.lua");
  ASSERT_TRUE(WaitForOutput("editor", "slid particle system selected")) << ReadFile(mDir / "editor.out");
  // The keys typed into the file selector may race with it (see ToolkitCriticals): what
  // counts is written once the selector has gone.
  const size_t opened = ReadFile(mDir / "editor.err").size();
  const int runs = CountOutput("editor", "ran\n");

  // F5, then a line of the Output pane's (View > Save Layout) that flushes the runs' marks.
  Xdotool("windowfocus --sync " + window + " key F5");
  ASSERT_TRUE(ChooseMenuItem(window, "alt+v", {"Down", "Down", "Down", "Down"})) << "View > Save Layout";
  ASSERT_TRUE(WaitForOutput("editor", "Layout saved.")) << ReadFile(mDir / "editor.out");
  EXPECT_GT(CountOutput("editor", "ran\n"), runs) << "F5 ran the layers again";

  EXPECT_TRUE(PressUntil(window, "ctrl+o", [&] { return !FindWindow("Open a particle description").empty(); }))
      << "Ctrl+O opens the file selector";
  EXPECT_TRUE(Answer("Open a particle description", "Escape")) << "and Escape closes it";

  TogglePane(window);
  ASSERT_TRUE(WaitUntilIdle(window));
  EXPECT_EQ(ComplaintsFrom(opened), std::vector<std::string>{}) << "the keys, and the pane shown again";
  CloseAndExpectCleanExit(editor, window, "editor");
}

INSTANTIATE_TEST_SUITE_P(Panes, HiddenPaneGui, ::testing::ValuesIn(kPanes),
                         [](const ::testing::TestParamInfo<THiddenPane>& info) { return std::string(info.param.name); });

}  // namespace
