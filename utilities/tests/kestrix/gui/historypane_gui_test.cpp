// The History pane at its default width: the notice about rows the bound dropped reads
// whole, and a new row costs the labels the pane shows, not one per row it holds.
#include <wx/stattext.h>
#include <wx/tokenzr.h>

#include <memory>
#include <string>

#include "editor.h"
#include "historypane.h"
#include "inprocess.h"
#include "kestrixframe.h"
#include "scripttext.h"

namespace {

using namespace kestrix_gui;

// A row that says it holds `bytes`.
class TSizedAction : public ActionItem {
 public:
  explicit TSizedAction(size_t bytes) : mBytes(bytes) {}
  size_t HeldBytes() const override { return mBytes; }

 private:
  size_t mBytes;
};

class HistoryPaneTest : public EditorInProcessTest {
 protected:
  THistory& History() { return mFrame->GetEditor()->GetHistory(); }
  HistoryManager& Pane() { return *mFrame->GetHistory(); }
  void AddRow(size_t bytes = 0) { History().Add("Add text", std::make_unique<TSizedAction>(bytes)); }
};

TEST_F(HistoryPaneTest, TheDroppedRowsNoticeReadsWholeAtTheDefaultWidth) {
  History().Clear();
  for (int i = 0; i < 4; ++i) AddRow(kMaxHistoryBytes / 2 + 1);
  ASSERT_EQ(History().GetDroppedCount(), 3);
  wxStaticText* notice = Pane().GetDroppedLine();
  ASSERT_TRUE(notice->IsShown());
  const int width = notice->GetSize().x;
  ASSERT_GT(width, 0);
  // Every line it shows fits the control, and together they say the whole notice.
  std::string joined;
  wxStringTokenizer lines(notice->GetLabel(), "\n");
  int count = 0;
  while (lines.HasMoreTokens()) {
    const wxString line = lines.GetNextToken();
    EXPECT_LE(notice->GetTextExtent(line).x, width) << FromWx(line);
    joined += (joined.empty() ? "" : " ") + FromWx(line);
    ++count;
  }
  EXPECT_EQ(joined, History().DroppedNotice());
  EXPECT_GE(notice->GetSize().y, count * notice->GetCharHeight()) << "every line is tall enough to read";
}

TEST_F(HistoryPaneTest, ANewRowReadsOnlyTheLabelsInView) {
  History().Clear();
  for (int i = 0; i < 20000; ++i) AddRow();
  HistoryLB* list = Pane().GetList();
  list->Update();  // paints now what the rows asked for
  ASSERT_EQ(list->GetItemCount(), 20000);
  const int inView = list->GetCountPerPage();
  ASSERT_GT(inView, 0);
  const long before = list->GetLabelsRead();
  AddRow();
  list->Update();
  EXPECT_EQ(list->GetItemCount(), 20001);
  EXPECT_TRUE(list->GetItemState(20000, wxLIST_STATE_SELECTED) & wxLIST_STATE_SELECTED) << "the present is selected";
  EXPECT_LE(list->GetLabelsRead() - before, 2 * (inView + 2)) << "at most a page of rows painted";
  // A click on the first row undoes the rest; the pane follows.
  History().JumpTo(0);
  EXPECT_TRUE(list->GetItemState(0, wxLIST_STATE_SELECTED) & wxLIST_STATE_SELECTED);
  EXPECT_FALSE(list->GetItemState(20000, wxLIST_STATE_SELECTED) & wxLIST_STATE_SELECTED);
}

}  // namespace
