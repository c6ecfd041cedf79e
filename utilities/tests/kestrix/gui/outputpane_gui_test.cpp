// The Output pane in the editor's frame: past its bound the oldest rows go and the top
// row says how many went; Clear starts over.
#include <wx/listbox.h>

#include <string>

#include "inprocess.h"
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
  pane.Clear();
  pane.Output("after");
  ASSERT_EQ(list.GetCount(), 1u);
  EXPECT_EQ(list.GetString(0).ToStdString(), "after");
}

}  // namespace
