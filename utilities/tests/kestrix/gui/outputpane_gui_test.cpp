// The Output pane in the editor's frame: past its bound the oldest rows go and the top
// row says how many went; Clear starts over.
#include <wx/listbox.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "inprocess.h"
#include "layers.h"
#include "kestrixframe.h"
#include "outputpane.h"

namespace {

using namespace kestrix_gui;

class OutputPaneTest : public EditorInProcessTest {};

TEST_F(OutputPaneTest, KeepsItsLastRowsUnderARowSayingHowManyWent) {
  OutputManager& pane = *mFrame->GetOutput();
  wxListBox& list = *pane.GetList();
  pane.Clear();
  constexpr size_t kMost = TOutputLog::kMostLines;
  constexpr size_t kLines = kMost + 3;
  for (size_t i = 0; i < kLines; ++i) pane.Output("line " + std::to_string(i));
  ASSERT_EQ(list.GetCount(), kMost + 1);
  EXPECT_EQ(list.GetString(0).ToStdString(), "(3 earlier lines went: the pane keeps the last 10,000 lines and 4 MB)");
  EXPECT_EQ(list.GetString(1).ToStdString(), "line 3") << "the oldest went";
  EXPECT_EQ(list.GetString(unsigned(kMost)).ToStdString(), "line " + std::to_string(kLines - 1));
  EXPECT_EQ(list.GetSelection(), int(kMost)) << "the newest is selected";
  // A long report is a row of the log's cut length; its whole text went to standard output.
  const std::string longReport(8192, 'x');
  pane.Output(longReport);
  const std::string shown = list.GetString(list.GetCount() - 1).utf8_string();
  EXPECT_EQ(shown, TOutputLog::Shown(longReport));
  EXPECT_LE(shown.size(), TOutputLog::kMostLineBytes + 32);
  // A report of a layer whose path is the longest a report names whole: its row keeps the
  // path and line whole, and the start of the message.
  const std::string place = "/" + std::string(499, 'p') + ".lua:12: ";
  pane.Output(place + "boom " + longReport);
  const std::string row = list.GetString(list.GetCount() - 1).utf8_string();
  EXPECT_EQ(row.rfind(place + "boom xxx", 0), 0u) << row.substr(0, 600);
  pane.Clear();
  pane.Output("after");
  ASSERT_EQ(list.GetCount(), 1u);
  EXPECT_EQ(list.GetString(0).ToStdString(), "after");
}

// Eight layers failing on every step with a new text, for longer than the preview keeps
// texts: each layer's left-out count is a row naming it, and its reports go on after
// it; no row counts reports without naming their layer.
TEST_F(OutputPaneTest, EightFailingLayersAreEachNamedAfterTheirCounts) {
  OutputManager& pane = *mFrame->GetOutput();
  wxListBox& list = *pane.GetList();
  constexpr size_t kLayers = 8;
  std::vector<std::string> paths;
  for (size_t l = 0; l < kLayers; ++l) {
    const std::filesystem::path path = mDir / ("fails" + std::to_string(l) + ".lua");
    std::ofstream(path) << "SetNumParticles(10)\nn = 0\nfunction Update(s)\n  n = n + 1\n  error('boom ' .. n)\nend\n";
    paths.push_back(path.string());
    ASSERT_NE(mFrame->GetLayers()->LoadLayer(paths.back(), false), TLayerList::kLoadFailed) << paths.back();
  }
  pane.Clear();
  std::vector<int> stage(kLayers, 0);  // 1: its count was said; 2: a report of it came after
  unsigned read = 0;
  const bool named = PumpUntil(
      [&] {
        for (; read < list.GetCount(); ++read) {
          const std::string row = list.GetString(read).utf8_string();
          EXPECT_EQ(row.find("more reports left out"), std::string::npos) << row;
          for (size_t l = 0; l < kLayers; ++l) {
            if (row.rfind(paths[l] + ": ", 0) == 0 && row.find(" more reports of this layer left out") != std::string::npos)
              stage[l] = std::max(stage[l], 1);
            else if (stage[l] == 1 && row.rfind(paths[l] + ":5: boom", 0) == 0)
              stage[l] = 2;
          }
        }
        return std::all_of(stage.begin(), stage.end(), [](int s) { return s == 2; });
      },
      std::chrono::seconds(90));
  std::string stages;
  for (int s : stage) stages += std::to_string(s);
  EXPECT_TRUE(named) << "stages " << stages << ", " << list.GetCount() << " rows";
  mFrame->GetLayers()->DeleteAll();
}

}  // namespace
