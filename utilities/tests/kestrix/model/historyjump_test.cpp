// A click on a History row far from the present: every row between is undone or redone
// in turn, yet each script it touches is copied, and its layer run again, once.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "actions.h"
#include "editor.h"
#include "modelfixture.h"

namespace {

// Counts the copies of the whole page.
class TCountingPage : public TTextPage {
 public:
  std::string GetText() const override {
    ++copies;
    return TTextPage::GetText();
  }
  mutable int copies = 0;
};

// Counts the runs of the selected layer that rebuild its controls.
class TRebuildCount : public TEditorView {
 public:
  void RebuildProperties() override { ++rebuilds; }
  int rebuilds = 0;
};

// Every run of it reports "boom"; the rows type into its last comment.
const std::string kScript = "SetNumParticles(10)\nerror('boom')\n--";

class HistoryJumpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    mEditor.SetView(&mView);
    for (const char* name : {"a.lua", "b.lua"}) {
      Spill(mFolder.Path(name), kScript);
      ASSERT_EQ(mEditor.GetLayers().LoadLayer(mFolder.Path(name), false), TLayerList::kLoadedEffect);
    }
    mShown = mEditor.GetLayers().GetSelected();
    ASSERT_GE(mShown, 0);
    mOther = 1 - mShown;
    mEditor.GetHistory().Clear();
  }
  // Types `keys` into each layer in turn, one row a key, each asking its layer to run
  // again when it is undone or redone.
  void TypeInBoth(int keys) {
    for (int i = 0; i < keys; ++i)
      for (int layer : {mShown, mOther})
        mEditor.Record<AddScriptTextAction>(layer, int(kScript.size()) + i, std::string(1, char('a' + i % 26)),
                                            TTextEditRefresh::kRerunLayer);
  }
  struct TWork {
    int pageCopies, shownRuns, otherRuns;
  };
  // What the step cost.
  template <class Step>
  TWork Measure(const Step& step) {
    mPage.copies = 0;
    mView.rebuilds = 0;
    mPreview.TakeReports();
    step();
    const std::vector<std::string> lines = TakeReportTexts(mPreview);
    const int booms = int(std::count_if(lines.begin(), lines.end(),
                                        [](const std::string& line) { return line.find("boom") != std::string::npos; }));
    return {mPage.copies, mView.rebuilds, booms - mView.rebuilds};
  }
  std::string Text(int layer) { return mEditor.GetLayers().Get(layer).text; }

  TTestFolder mFolder;
  TOutputLines mOutput;  // the runs' Output lines stay in the test
  TRebuildCount mView;
  TAnimWindow mPreview{800, 600};
  TCountingPage mPage;
  TEditor mEditor{&mPreview, &mPage};
  int mShown = -1, mOther = -1;
};

TEST_F(HistoryJumpTest, AJumpAcrossManyRowsCopiesAndRunsEachScriptOnce) {
  constexpr int kKeys = 200;
  TypeInBoth(kKeys);
  const std::string typed = Text(mShown);
  ASSERT_EQ(typed.size(), kScript.size() + kKeys);
  ASSERT_EQ(Text(mOther), typed);
  THistory& history = mEditor.GetHistory();

  const struct {
    int row;
    std::string expected;
  } jumps[] = {
      {-1, kScript},                                      // undo all
      {2 * kKeys - 1, typed},                             // redo all
      {kKeys - 1, typed.substr(0, kScript.size() + kKeys / 2)},  // half way back
  };
  for (const auto& jump : jumps) {
    const TWork work = Measure([&] { history.JumpTo(jump.row); });
    EXPECT_EQ(Text(mShown), jump.expected) << jump.row;
    EXPECT_EQ(mPage.TTextPage::GetText(), jump.expected) << jump.row;
    EXPECT_EQ(Text(mOther), jump.expected) << jump.row;
    EXPECT_EQ(work.pageCopies, 1) << jump.row << ": the shown layer copies the page once";
    EXPECT_EQ(work.shownRuns, 1) << jump.row;
    EXPECT_EQ(work.otherRuns, 1) << jump.row;
  }
  // One step costs what it did: a row of the other layer runs it; one of the shown layer
  // copies the page and runs it.
  const TWork other = Measure([&] { history.Undo(); });
  EXPECT_EQ((std::vector<int>{other.pageCopies, other.shownRuns, other.otherRuns}), (std::vector<int>{0, 0, 1}));
  const TWork shown = Measure([&] { history.Undo(); });
  EXPECT_EQ((std::vector<int>{shown.pageCopies, shown.shownRuns, shown.otherRuns}), (std::vector<int>{1, 1, 0}));
  EXPECT_EQ(Text(mOther).size(), kScript.size() + kKeys / 2 - 1);
  EXPECT_EQ(Text(mShown), Text(mOther));
}

TEST_F(HistoryJumpTest, RowsThatChangeMoreThanTextSeeTheTextsTheyWereMadeWith) {
  // Typing, the layers swapped, more typing into the same two layers at their new places.
  TypeInBoth(3);
  mEditor.Record<MoveLayerOrderAction>(0, 1);
  mShown = mEditor.GetLayers().GetSelected();
  mOther = 1 - mShown;
  TypeInBoth(2);
  const std::string a = mEditor.GetLayers().Get(0).text, b = mEditor.GetLayers().Get(1).text;
  THistory& history = mEditor.GetHistory();
  history.JumpTo(-1);
  EXPECT_EQ(mEditor.GetLayers().Get(0).text, kScript);
  EXPECT_EQ(mEditor.GetLayers().Get(1).text, kScript);
  history.JumpTo(history.GetCount() - 1);
  EXPECT_EQ(mEditor.GetLayers().Get(0).text, a);
  EXPECT_EQ(mEditor.GetLayers().Get(1).text, b);
  EXPECT_EQ(mPage.TTextPage::GetText(), mEditor.GetLayers().Get(mEditor.GetLayers().GetSelected()).text);
}

}  // namespace
