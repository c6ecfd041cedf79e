// A click on a History row far from the present: it gives what undoing or redoing each
// row between in turn gives, yet each script it touches is copied, set on the page and
// run again once, and each row costs its own bytes, wherever in the script it falls.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "actions.h"
#include "editor.h"
#include "modelfixture.h"

namespace {

// Counts the copies of the whole page (and their bytes), the texts set, and the bytes the
// page, which keeps a gap at its last edit, moves: the distance from its gap, and what is
// written.
class TCountingPage : public TTextPage {
 public:
  std::string GetText() const override {
    ++copies;
    copied += GetLength();
    return TTextPage::GetText();
  }
  void SetText(const std::string& text) override {
    ++sets;
    moved += text.size();
    TTextPage::SetText(text);
  }
  void InsertText(int position, const std::string& text) override {
    Moved(position, text.size());
    TTextPage::InsertText(position, text);
  }
  void DeleteRange(int position, int length) override {
    Moved(position, 0);
    TTextPage::DeleteRange(position, length);
  }
  mutable int copies = 0;
  mutable size_t copied = 0;
  int sets = 0;
  size_t moved = 0;

 private:
  void Moved(int position, size_t written) { moved += size_t(std::abs(position - GetGapPosition())) + written; }
};

// Counts the runs of the selected layer that rebuild its controls, and keeps the value
// each control was last set to since then.
class TRebuildCount : public TEditorView {
 public:
  void RebuildProperties() override {
    ++rebuilds;
    controls.clear();
  }
  void SetSliderControl(int control, int position, float value) override {
    controls["slider" + std::to_string(control)] = std::to_string(position) + " " + std::to_string(value);
  }
  void SetAlphaControl(int control, int alpha) override {
    controls["alpha" + std::to_string(control)] = std::to_string(alpha);
  }
  void SetTextureControl(int control, const std::string& name) override {
    controls["texture" + std::to_string(control)] = name;
  }
  void SetColorControl(int control, int r, int g, int b, int a) override {
    controls["color" + std::to_string(control)] =
        std::to_string(r) + " " + std::to_string(g) + " " + std::to_string(b) + " " + std::to_string(a);
  }
  void SetChoiceControl(int control, int row) override { controls["choice" + std::to_string(control)] = std::to_string(row); }
  int rebuilds = 0;
  std::map<std::string, std::string> controls;
};

// Every run of it reports "boom"; the rows type into its last comment.
const std::string kFailingScript = "SetNumParticles(10)\nerror('boom')\n--";

class HistoryJumpTest : public ::testing::Test {
 protected:
  virtual std::string Script() const { return kFailingScript; }
  void SetUp() override {
    mEditor.SetView(&mView);
    for (const char* name : {"a.lua", "b.lua"}) {
      Spill(mFolder.Path(name), Script());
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
        mEditor.Record<AddScriptTextAction>(layer, int(kFailingScript.size()) + i, std::string(1, char('a' + i % 26)),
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
  ASSERT_EQ(typed.size(), kFailingScript.size() + kKeys);
  ASSERT_EQ(Text(mOther), typed);
  THistory& history = mEditor.GetHistory();

  const struct {
    int row;
    std::string expected;
  } jumps[] = {
      {-1, kFailingScript},                                      // undo all
      {2 * kKeys - 1, typed},                             // redo all
      {kKeys - 1, typed.substr(0, kFailingScript.size() + kKeys / 2)},  // half way back
  };
  int setsBefore = mPage.sets;
  for (const auto& jump : jumps) {
    const TWork work = Measure([&] { history.JumpTo(jump.row); });
    EXPECT_EQ(Text(mShown), jump.expected) << jump.row;
    EXPECT_EQ(mPage.TTextPage::GetText(), jump.expected) << jump.row;
    EXPECT_EQ(Text(mOther), jump.expected) << jump.row;
    // The page's text is read once, or the layer's own is held and built once.
    EXPECT_LE(work.pageCopies, 1) << jump.row << ": the shown layer copies the page at most once";
    EXPECT_LE(mPage.sets, setsBefore + 1) << jump.row << ": the page takes the text at most once";
    setsBefore = mPage.sets;
    EXPECT_EQ(work.shownRuns, 1) << jump.row;
    EXPECT_EQ(work.otherRuns, 1) << jump.row;
  }
  // One step costs what it did: a row of the other layer runs it; one of the shown layer
  // copies the page and runs it.
  const TWork other = Measure([&] { history.Undo(); });
  EXPECT_EQ((std::vector<int>{other.pageCopies, other.shownRuns, other.otherRuns}), (std::vector<int>{0, 0, 1}));
  const TWork shown = Measure([&] { history.Undo(); });
  EXPECT_EQ((std::vector<int>{shown.pageCopies, shown.shownRuns, shown.otherRuns}), (std::vector<int>{1, 1, 0}));
  EXPECT_EQ(Text(mOther).size(), kFailingScript.size() + kKeys / 2 - 1);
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
  EXPECT_EQ(mEditor.GetLayers().Get(0).text, kFailingScript);
  EXPECT_EQ(mEditor.GetLayers().Get(1).text, kFailingScript);
  history.JumpTo(history.GetCount() - 1);
  EXPECT_EQ(mEditor.GetLayers().Get(0).text, a);
  EXPECT_EQ(mEditor.GetLayers().Get(1).text, b);
  EXPECT_EQ(mPage.TTextPage::GetText(), mEditor.GetLayers().Get(mEditor.GetLayers().GetSelected()).text);
}

}  // namespace

namespace {

// The layers' runs report the value their first line gives; the rows edit that line
// as controls do, or type into the long comment after it, at its start or its end.
const std::string kComment(4096, '-');
const std::string kCounted = "n = 1\nerror('boom ' .. n)\n--" + kComment;

class HistoryJumpCostTest : public HistoryJumpTest {
 protected:
  std::string Script() const override { return kCounted; }
  int CommentStart() const { return int(kCounted.find("--")) + 2; }
  // The layer's script with its first line giving `value`, as a control's edit writes it.
  std::string WithValue(int layer, int value) {
    std::string text = Text(layer);
    const size_t end = text.find('\n');
    return "n = " + std::to_string(value) + text.substr(end);
  }
  // One row of each kind, by letter: t/T a key typed into the shown/other layer's comment
  // start, e/E at its end (rerunning the layer), d a key deleted from the comment's start;
  // s/S a slider on the shown/other layer, a alpha, c colour, x texture, h choice, g graph;
  // m the two layers swapped.
  void Row(char kind, int i) {
    const int layer = std::isupper(kind) ? mOther : mShown;
    const std::string key(1, char('a' + i % 26));
    switch (std::tolower(kind)) {
      case 't': mEditor.Record<AddScriptTextAction>(layer, CommentStart(), key); break;
      case 'e':
        mEditor.Record<AddScriptTextAction>(layer, int(Text(layer).size()), key, TTextEditRefresh::kRerunLayer);
        break;
      case 'd': mEditor.Record<RemoveScriptTextAction>(layer, CommentStart(), 1); break;
      case 's':
        mEditor.Record<ChangeSliderAction>(i % 3, i, i + 1, float(i), float(i + 1), layer, Text(layer), WithValue(layer, i));
        break;
      case 'a': mEditor.Record<ChangeAlphaSliderAction>(i % 2, i, i + 1, layer, Text(layer), WithValue(layer, i)); break;
      case 'c':
        mEditor.Record<ChangeColorPickAction>(0, layer, i, 0, 0, 255, i + 1, 1, 1, 255, Text(layer), WithValue(layer, i));
        break;
      case 'x': mEditor.Record<ChangeTexturePickAction>(0, layer, "old" + key, "new" + key, Text(layer), WithValue(layer, i)); break;
      case 'h': mEditor.Record<ChangeChoicePickAction>(0, layer, i, i + 1, Text(layer), WithValue(layer, i)); break;
      case 'g': mEditor.Record<ChangeGraphEditAction>(0, layer, Text(layer), WithValue(layer, i)); break;
      case 'm':
        mEditor.Record<MoveLayerOrderAction>(0, 1);
        mShown = mEditor.GetLayers().GetSelected();
        mOther = 1 - mShown;
        break;
    }
  }
  void Rows(const std::string& kinds) {
    for (size_t i = 0; i < kinds.size(); ++i) Row(kinds[i], int(i));
  }
  // What the editor shows: every layer's text, the page and its caret, the controls set
  // since they were last built, and the value each layer's last run reported.
  struct TState {
    std::vector<std::string> texts;
    std::string page;
    int caret;
    std::map<std::string, std::string> controls;
    std::map<std::string, std::string> lastRun;
    bool operator==(const TState&) const = default;
  };
  template <class Step>
  TState After(const Step& step) {
    mView.controls.clear();
    mPreview.TakeReports();
    step();
    TState state{{}, mPage.TTextPage::GetText(), mPage.GetCurrentPos(), mView.controls, {}};
    for (int i = 0; i < mEditor.GetLayers().GetCount(); ++i) state.texts.push_back(Text(i));
    for (const std::string& line : TakeReportTexts(mPreview))
      for (const char* name : {"a.lua", "b.lua"})
        if (line.find(name) != std::string::npos) state.lastRun[name] = line.substr(line.find("boom"));
    return state;
  }
};

// A history of rows of each kind, by the letters of HistoryJumpCostTest::Row.
class HistoryJumpEquivalenceTest : public HistoryJumpCostTest, public ::testing::WithParamInterface<std::string> {};

TEST_P(HistoryJumpEquivalenceTest, AJumpGivesWhatUndoingOrRedoingEachRowGives) {
  THistory& history = mEditor.GetHistory();
  Rows(GetParam());
  const int top = history.GetCount() - 1;
  ASSERT_EQ(top + 1, int(GetParam().size()));
  for (int row : {-1, 0, top / 2, top - 1}) {
    SCOPED_TRACE(row);
    const TState stepped = After([&] {
      while (history.GetCurrent() > row) history.Undo();
    });
    const TState steppedBack = After([&] {
      while (history.GetCurrent() < top) history.Redo();
    });
    EXPECT_EQ(After([&] { history.JumpTo(row); }), stepped);
    EXPECT_EQ(After([&] { history.JumpTo(top); }), steppedBack);
  }
}

INSTANTIATE_TEST_SUITE_P(MixedHistories, HistoryJumpEquivalenceTest,
                         ::testing::Values("tTeEdtTeE",       // keys only, both layers, both ends
                                           "ssssaacxhg",      // control edits only, the shown layer
                                           "SsSsStsTSe",      // control edits and keys, both layers
                                           "tsetdgstxhETa",   // every kind on the shown layer
                                           "tsSmtsSeE",       // the layers swapped between
                                           "ttttddteEddTTd"));  // keys deleted from the start of what was typed

TEST_F(HistoryJumpCostTest, AJumpAcrossControlEditsRunsAndSetsEachLayerOnce) {
  constexpr int kRows = 30;
  for (int i = 0; i < kRows; ++i) Rows("scxC");
  THistory& history = mEditor.GetHistory();
  for (int row : {-1, history.GetCount() - 1, history.GetCount() / 2}) {
    SCOPED_TRACE(row);
    mPage.sets = 0;
    const TWork work = Measure([&] { history.JumpTo(row); });
    EXPECT_EQ(work.shownRuns + work.otherRuns, 2) << "one run of each layer";
    EXPECT_EQ(mPage.sets, 1) << "the page takes the shown script once";
    EXPECT_EQ(work.pageCopies, 0) << "a whole script replaces the page's";
  }
}

TEST_F(HistoryJumpCostTest, AJumpAcrossKeysAtBothEndsCostsTheirBytesAndOneCopy) {
  constexpr int kKeys = 200;
  for (int i = 0; i < kKeys; ++i) Rows("teTE");
  const std::string shown = Text(mShown), other = Text(mOther);
  ASSERT_EQ(shown.size(), kCounted.size() + 2 * kKeys);
  THistory& history = mEditor.GetHistory();
  for (int row : {-1, history.GetCount() - 1}) {
    SCOPED_TRACE(row);
    mPage.moved = 0;
    const size_t copied = mEditor.GetReplayTexts().GetCopiedBytes();
    history.JumpTo(row);
    EXPECT_EQ(Text(mShown), row < 0 ? kCounted : shown);
    EXPECT_EQ(Text(mOther), row < 0 ? kCounted : other);
    // The page: read once and written once; the other layer: the keys and one copy.
    EXPECT_LE(mPage.moved, 2 * shown.size());
    EXPECT_LE(mEditor.GetReplayTexts().GetCopiedBytes() - copied, 2 * shown.size() + 2 * other.size() + 8 * kKeys);
  }
}

// Keys far apart in the shown layer, redone after undoing them all: the page's gap stays
// at the end where setting the text left it, so the replay holds the layer's own text
// rather than moving or copying the page's, builds it once and sets it once.
TEST_F(HistoryJumpCostTest, ARedoAcrossDistantKeysMovesTwiceTheScript) {
  constexpr int kKeys = 200;
  for (int i = 0; i < kKeys; ++i) Rows("te");
  const std::string typed = Text(mShown);
  THistory& history = mEditor.GetHistory();
  history.JumpTo(-1);
  ASSERT_EQ(Text(mShown), kCounted);
  mPage.moved = mPage.copied = 0;
  const size_t copied = mEditor.GetReplayTexts().GetCopiedBytes();
  history.JumpTo(history.GetCount() - 1);
  EXPECT_EQ(Text(mShown), typed);
  EXPECT_EQ(mPage.TTextPage::GetText(), typed);
  const size_t bytes = mPage.moved + mPage.copied + (mEditor.GetReplayTexts().GetCopiedBytes() - copied);
  EXPECT_LE(bytes, 2 * typed.size() + 2 * kKeys) << "page moved " << mPage.moved << ", page copied " << mPage.copied;
}

}  // namespace
