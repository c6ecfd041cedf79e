// Commands that close layers (Open clearing the old systems, Close All, New System in
// place of the layers, Close, the pane's delete tool) and quitting: each modified layer is
// asked about first; a Cancel at any question, or a save that fails, closes nothing and
// keeps every layer's text and the undo history as they were.
#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <string>
#include <vector>

#include "editor.h"
#include "modelfixture.h"
#include "newsystem.h"
#include "scripthook.h"

namespace {

namespace fs = std::filesystem;

const char* const kClosedEffect = "SetNumParticles(4)\npPosition:Init(dLocus)\nfunction Update(s) CreateParticles(1) end\n";

// Answers the questions in the order given, and notes whom it was asked about.
class TAnswers : public TEditorView {
 public:
  TSaveAnswer AskSaveChanges(const std::string& name, const std::string&) override {
    asked.push_back(name);
    if (answers.empty()) return TSaveAnswer::kCancel;
    const TSaveAnswer answer = answers.front();
    answers.pop_front();
    return answer;
  }
  bool SaveUnderChosenName(int index) override {
    named.push_back(index);
    return false;
  }
  std::deque<TSaveAnswer> answers;
  Lines asked;
  std::vector<int> named;
};

constexpr TSaveAnswer kAnswerYes = TSaveAnswer::kSave, kAnswerNo = TSaveAnswer::kDiscard, kAnswerCancel = TSaveAnswer::kCancel;

class ClosingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    mEditor.SetView(&mView);
    Open();
  }
  // Three layers: the first and the third modified, the second modified and saved.
  void Open() {
    Layers().DeleteAll();
    mEditor.GetHistory().Clear();
    mView.asked.clear();
    for (const char* name : {"a", "b", "c"}) {
      Spill(mFolder.Path(std::string(name) + ".lua"), kClosedEffect);
      ASSERT_EQ(Layers().LoadLayer(mFolder.Path(std::string(name) + ".lua"), false), TLayerList::kLoadedEffect);
    }
    for (int i : {0, 1, 2}) Edit(i, "--" + Layers().Get(i).name + "\n");
    Layers().SelectLayer(1);
    ASSERT_TRUE(Layers().SaveCurrent());
    Layers().SelectLayer(2);
    mHistoryRows = mEditor.GetHistory().GetCount();
    ASSERT_GT(mHistoryRows, 0);
  }
  // The user selects the layer and types at the start of its script.
  void Edit(int index, const std::string& typed) {
    Layers().SelectLayer(index);
    mPage.InsertText(0, typed);
    HandleScriptChange(mEditor, kModInsertText | kPerformedUser, 0, int(typed.size()), typed);
  }
  TLayerList& Layers() { return mEditor.GetLayers(); }
  std::string File(const char* name) { return Slurp(mFolder.Path(std::string(name) + ".lua")); }
  // Every layer open, in order, with its edit, and the files as they were.
  void ExpectNothingChanged(bool firstSaved) {
    ASSERT_EQ(Layers().GetCount(), 3);
    ASSERT_EQ(mPreview.GetSystemCount(), 3);
    EXPECT_EQ(Layers().Get(0).text, "--a\n" + std::string(kClosedEffect));
    EXPECT_EQ(Layers().Get(0).IsModified(), !firstSaved);
    EXPECT_FALSE(Layers().Get(1).IsModified());
    EXPECT_EQ(Layers().Get(2).text, "--c\n" + std::string(kClosedEffect));
    EXPECT_TRUE(Layers().Get(2).IsModified());
    EXPECT_EQ(Layers().GetSelected(), 2);
    EXPECT_EQ(mPage.GetText(), Layers().Get(2).text);
    EXPECT_EQ(mEditor.GetHistory().GetCount(), mHistoryRows) << "the undo history stays";
    EXPECT_EQ(File("a"), firstSaved ? "--a\n" + std::string(kClosedEffect) : std::string(kClosedEffect));
    EXPECT_EQ(File("c"), kClosedEffect);
  }

  TTestFolder mFolder;
  TOutputLines mOutput;
  TAnswers mView;
  TAnimWindow mPreview{800, 600};
  TTextPage mPage;
  TEditor mEditor{&mPreview, &mPage};
  int mHistoryRows = 0;
};

// Open with "Clear old systems", Close All and New System in place of the layers all
// close through CloseAll.
TEST_F(ClosingTest, ClosingAllAsksAboutEachModifiedLayerAndACancelClosesNothing) {
  const struct {
    std::deque<TSaveAnswer> answers;
    bool closed;
    bool firstSaved, thirdSaved;
  } cases[] = {
      {{kAnswerNo, kAnswerCancel}, false, false, false},
      {{kAnswerCancel}, false, false, false},
      // Yes is carried out only once every layer has been answered for.
      {{kAnswerYes, kAnswerCancel}, false, false, false},
      {{kAnswerNo, kAnswerNo}, true, false, false},
      {{kAnswerNo, kAnswerYes}, true, false, true},
      {{kAnswerYes, kAnswerYes}, true, true, true},
  };
  const std::string edited = "--c\n" + std::string(kClosedEffect);
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.answers.size()) + " answers, closed " + std::to_string(c.closed));
    Open();
    mView.answers = c.answers;
    EXPECT_EQ(Layers().CloseAll(), c.closed);
    if (c.answers.size() == 2) {
      EXPECT_EQ(mView.asked, (Lines{"a", "c"})) << "the saved layer is not asked about";
    } else {
      EXPECT_EQ(mView.asked, Lines{"a"});
    }
    if (!c.closed) {
      ExpectNothingChanged(false);
      continue;
    }
    EXPECT_EQ(Layers().GetCount(), 0);
    EXPECT_EQ(mPreview.GetSystemCount(), 0);
    EXPECT_EQ(Layers().GetSelected(), -1);
    EXPECT_EQ(mPage.GetText(), "");
    EXPECT_EQ(mEditor.GetHistory().GetCount(), 0);
    EXPECT_EQ(File("a"), c.firstSaved ? "--a\n" + std::string(kClosedEffect) : std::string(kClosedEffect));
    EXPECT_EQ(File("b"), "--b\n" + std::string(kClosedEffect));
    EXPECT_EQ(File("c"), c.thirdSaved ? edited : std::string(kClosedEffect));
  }
}

TEST_F(ClosingTest, ASaveThatFailsClosesNothing) {
  // The first layer's folder is gone by the time it is saved.
  const std::string moved = mFolder.Path("gone/a.lua");
  Layers().Get(0).path = moved;
  mView.answers = {kAnswerYes, kAnswerNo};
  EXPECT_FALSE(Layers().CloseAll());
  EXPECT_EQ(mView.asked, (Lines{"a", "c"}));
  ASSERT_EQ(Layers().GetCount(), 3);
  EXPECT_TRUE(Layers().Get(0).IsModified());
  EXPECT_TRUE(Layers().Get(2).IsModified()) << "the No is not carried out";
  EXPECT_EQ(mEditor.GetHistory().GetCount(), mHistoryRows);

  // A layer without a file of its own is saved under a name the user chooses; cancelled,
  // it stays.
  Layers().Get(0).hasFile = false;
  mView.answers = {kAnswerYes, kAnswerNo};
  EXPECT_FALSE(Layers().CloseAll());
  EXPECT_EQ(mView.named, std::vector<int>{0});
  EXPECT_EQ(Layers().GetCount(), 3);
}

TEST_F(ClosingTest, QuittingAsksAboutEveryModifiedLayerAndACancelKeepsThemAll) {
  mView.answers = {kAnswerNo, kAnswerCancel};
  EXPECT_FALSE(Layers().ConfirmClosingAll());
  ExpectNothingChanged(false);
  mView.answers = {kAnswerYes, kAnswerNo};
  mView.asked.clear();
  EXPECT_TRUE(Layers().ConfirmClosingAll());
  EXPECT_EQ(mView.asked, (Lines{"a", "c"}));
  EXPECT_EQ(File("a"), "--a\n" + std::string(kClosedEffect));
  EXPECT_EQ(File("c"), kClosedEffect);
}

// Close and the pane's delete tool: one layer.
TEST_F(ClosingTest, ClosingOneLayerAsksOnlyWhenItIsModified) {
  mView.answers = {kAnswerCancel};
  EXPECT_FALSE(Layers().CloseLayer(0));
  ExpectNothingChanged(false);
  mView.asked.clear();
  EXPECT_TRUE(Layers().CloseLayer(1));
  EXPECT_TRUE(mView.asked.empty()) << "the saved layer goes unasked";
  ASSERT_EQ(Layers().GetCount(), 2);
  EXPECT_EQ(Layers().Get(1).name, "c");
  EXPECT_EQ(mEditor.GetHistory().GetCount(), 0);
  mView.answers = {kAnswerNo};
  EXPECT_TRUE(Layers().CloseLayer(1));
  EXPECT_EQ(mView.asked, Lines{"c"});
  EXPECT_EQ(File("c"), kClosedEffect);
  ASSERT_EQ(Layers().GetCount(), 1);
  EXPECT_EQ(Layers().Get(0).name, "a");
}

// With no window to ask, nothing is closed and nothing is lost.
TEST_F(ClosingTest, WithNobodyToAskModifiedLayersStay) {
  mEditor.SetView(nullptr);
  EXPECT_FALSE(Layers().CloseAll());
  EXPECT_FALSE(Layers().ConfirmClosingAll());
  ExpectNothingChanged(false);
}

// New System in place of the layers asks about them before it writes anything: a Cancel
// there leaves no new file on disk (and a file that was there as it was) and every layer
// as it was; a write that fails closes nothing.
TEST_F(ClosingTest, NewSystemAsksAboutTheLayersBeforeItWritesItsFiles) {
  const std::string chosen = mFolder.Path("nw1.lua");
  const std::vector<TEffectFile> files = PlanNewEffectFiles(chosen, "\nx=1,y=2\n-P-\n" + std::string(kClosedEffect));
  ASSERT_EQ(files.size(), 2u) << "a container and one script";
  const struct {
    const char* label;
    std::deque<TSaveAnswer> answers;
    bool existedBefore;
    TNewEffectWrite result;
  } cases[] = {
      {"No, then Cancel", {kAnswerNo, kAnswerCancel}, false, TNewEffectWrite::kCancelled},
      {"Cancel", {kAnswerCancel}, false, TNewEffectWrite::kCancelled},
      {"Cancel over a file that was there", {kAnswerCancel}, true, TNewEffectWrite::kCancelled},
      {"Yes, then Cancel", {kAnswerYes, kAnswerCancel}, false, TNewEffectWrite::kCancelled},
      {"No, No", {kAnswerNo, kAnswerNo}, false, TNewEffectWrite::kWritten},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    Open();
    for (const TEffectFile& file : files) fs::remove(file.path);
    if (c.existedBefore) Spill(chosen, "-- the user's own\n");
    mView.answers = c.answers;
    std::string error;
    EXPECT_EQ(WriteNewEffect(mEditor, files, false, &error), c.result) << error;
    if (c.result == TNewEffectWrite::kCancelled) {
      EXPECT_EQ(fs::exists(files[1].path), false) << "no new file on disk";
      if (c.existedBefore) {
        EXPECT_EQ(Slurp(chosen), "-- the user's own\n");
      } else {
        EXPECT_FALSE(fs::exists(chosen));
      }
      ExpectNothingChanged(false);
      continue;
    }
    for (const TEffectFile& file : files) EXPECT_EQ(Slurp(file.path), file.text) << file.path;
    EXPECT_EQ(Layers().GetCount(), 0) << "the layers it replaces close once it is written";
    EXPECT_EQ(mEditor.GetHistory().GetCount(), 0);
  }

  // A write that fails leaves the layers open, their changes kept.
  Open();
  mView.answers = {kAnswerNo, kAnswerNo};
  std::string error;
  EXPECT_EQ(WriteNewEffect(mEditor, PlanNewEffectFiles(mFolder.Path("gone/nw2.lua"), kClosedEffect), false, &error),
            TNewEffectWrite::kFailed);
  EXPECT_NE(error.find("gone/nw2.lua"), std::string::npos) << error;
  ExpectNothingChanged(false);

  // Added to the current systems: nothing closes, nothing is asked.
  Open();
  for (const TEffectFile& file : files) fs::remove(file.path);
  EXPECT_EQ(WriteNewEffect(mEditor, files, true, &error), TNewEffectWrite::kWritten);
  EXPECT_EQ(mView.asked, Lines{});
  EXPECT_EQ(Slurp(chosen), files[0].text);
  ExpectNothingChanged(false);
}

}  // namespace
