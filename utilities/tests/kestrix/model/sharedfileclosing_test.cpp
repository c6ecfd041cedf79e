// Closing layers that share a file or a name: each question names the row it is about,
// two Yes answers for one file become one choice of the text the file keeps, and Save
// As never puts a layer's script over the open container.
#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <string>
#include <vector>

#include "actions.h"
#include "container.h"
#include "editor.h"
#include "modelfixture.h"

namespace {

namespace fs = std::filesystem;

const std::string kTorch = "SetNumParticles(4)\npPosition:Init(dLocus)\nfunction Update(s) CreateParticles(1) end\n";
const std::string kRate21 = "-- Rate 21\n" + kTorch, kRate22 = "-- Rate 22\n" + kTorch;

// Answers the save questions in order, picks the text a shared file keeps, and notes
// every question it was shown.
class TSharedFileAnswers : public TEditorView {
 public:
  TSaveAnswer AskSaveChanges(const std::string&, const std::string& question) override {
    asked.push_back(question);
    if (answers.empty()) return TSaveAnswer::kCancel;
    const TSaveAnswer answer = answers.front();
    answers.pop_front();
    return answer;
  }
  int ChooseTextToKeep(const std::string& question, const std::vector<std::string>& layers) override {
    chooseQuestions.push_back(question);
    choices = layers;
    return keep;
  }
  bool ConfirmSaveOverLayers(const std::string& question) override {
    overLayers.push_back(question);
    return true;
  }
  void ReportError(const std::string& text) override { errors.push_back(text); }
  void Clear() {
    asked.clear();
    chooseQuestions.clear();
    choices.clear();
    overLayers.clear();
    errors.clear();
  }

  std::deque<TSaveAnswer> answers;
  int keep = -1;
  Lines asked, chooseQuestions, choices, overLayers, errors;
};

constexpr TSaveAnswer kYes = TSaveAnswer::kSave, kNo = TSaveAnswer::kDiscard, kCancel = TSaveAnswer::kCancel;

class SharedFileClosingTest : public ::testing::Test {
 protected:
  void SetUp() override { mEditor.SetView(&mView); }
  TLayerList& Layers() { return mEditor.GetLayers(); }
  std::string Path(const std::string& name) const { return mFolder.Path(name); }
  std::string Torch() { return Slurp(mFolder.Dir() / "torch.lua"); }
  // A container placing torch.lua twice, each layer edited with a text of its own.
  void OpenTwoTorches(const std::string& first, const std::string& second) {
    Layers().DeleteAll();
    mEditor.GetHistory().Clear();
    Spill(mFolder.Dir() / "torch.lua", kTorch);
    Spill(mFolder.Dir() / "torches.lua", "CreateFx{spec=\"torch.lua\",x=1.00,y=2.00,layer=0};\n"
                                         "CreateFx{spec=\"torch.lua\",x=3.00,y=4.00,layer=0};\n");
    ASSERT_EQ(Layers().LoadLayer(Path("torches.lua"), false), TLayerList::kLoadedOther);
    ASSERT_EQ(Layers().GetCount(), 2);
    for (int row : {0, 1}) {
      const std::string& text = row == 0 ? first : second;
      if (text != kTorch) mEditor.Record<ChangeGraphEditAction>(0, row, Layers().Get(row).text, text);
    }
    mView.Clear();
    mOutput.Take();
  }
  int Count(const std::string& line) {
    int n = 0;
    for (const std::string& written : mOutput.Get()) n += written == line;
    return n;
  }
  std::string NotSaved(int lost, int kept) {
    return "Not saved: the changes of layer torch (row " + std::to_string(lost) + "); its file [" + Path("torch.lua") +
           "] holds the text of layer torch (row " + std::to_string(kept) + ")";
  }

  TTestFolder mFolder{"kestrix_sharedclosing_"};
  TOutputLines mOutput;
  TSharedFileAnswers mView;
  TAnimWindow mPreview{800, 600};
  TTextPage mPage;
  TEditor mEditor{&mPreview, &mPage};
};

// Close All over two layers of one file, both edited: the file ends with exactly the
// text the answers chose, and nothing is saved behind a question that said otherwise.
TEST_F(SharedFileClosingTest, CloseAllWritesTheFileOnceWithTheTextTheAnswersChose) {
  const struct {
    const char* label;
    std::deque<TSaveAnswer> answers;
    int keep;             // the row index ChooseTextToKeep answers
    bool choiceAsked;     // two Yes answers: which text the file keeps
    bool closed;
    std::string file;     // torch.lua afterwards
    int lostRow;          // the row whose changes are reported as not saved, 0 for none
  } cases[] = {
      {"Yes, Yes, keep row 1", {kYes, kYes}, 0, true, true, kRate21, 2},
      {"Yes, Yes, keep row 2", {kYes, kYes}, 1, true, true, kRate22, 1},
      {"Yes, Yes, cancel the choice", {kYes, kYes}, -1, true, false, kTorch, 0},
      {"Yes, No", {kYes, kNo}, -1, false, true, kRate21, 0},
      {"No, Yes", {kNo, kYes}, -1, false, true, kRate22, 0},
      {"No, No", {kNo, kNo}, -1, false, true, kTorch, 0},
      {"Yes, Cancel", {kYes, kCancel}, -1, false, false, kTorch, 0},
      {"Cancel", {kCancel}, -1, false, false, kTorch, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    OpenTwoTorches(kRate21, kRate22);
    mView.answers = c.answers;
    mView.keep = c.keep;
    EXPECT_EQ(Layers().CloseAll(), c.closed);
    EXPECT_EQ(Torch(), c.file) << "bytes of the file";
    EXPECT_EQ(mView.overLayers, Lines{}) << "the closing answers stand: no second question about the other row";
    if (c.choiceAsked) {
      ASSERT_EQ(mView.chooseQuestions.size(), 1u);
      const std::string& question = mView.chooseQuestions[0];
      EXPECT_NE(question.find("layer torch (row 1) and layer torch (row 2)"), std::string::npos) << question;
      EXPECT_NE(question.find(Path("torch.lua")), std::string::npos) << question;
      EXPECT_NE(question.find("not saved"), std::string::npos) << question;
      EXPECT_EQ(mView.choices, (Lines{"layer torch (row 1)", "layer torch (row 2)"}));
    } else {
      EXPECT_EQ(mView.chooseQuestions, Lines{});
    }
    for (int row : {1, 2}) EXPECT_EQ(Count(NotSaved(row, 3 - row)), row == c.lostRow ? 1 : 0) << "row " << row;
    if (c.closed) {
      EXPECT_EQ(Layers().GetCount(), 0);
    } else {
      ASSERT_EQ(Layers().GetCount(), 2);
      EXPECT_EQ(Layers().Get(0).text, kRate21) << "every change kept";
      EXPECT_EQ(Layers().Get(1).text, kRate22);
      EXPECT_TRUE(Layers().Get(0).IsModified());
      EXPECT_TRUE(Layers().Get(1).IsModified());
    }
  }
}

TEST_F(SharedFileClosingTest, TwoYesAnswersWithOneTextAreNoConflict) {
  OpenTwoTorches(kRate21, kRate21);
  mView.answers = {kYes, kYes};
  EXPECT_TRUE(Layers().CloseAll());
  EXPECT_EQ(mView.chooseQuestions, Lines{});
  EXPECT_EQ(mView.overLayers, Lines{});
  EXPECT_EQ(Torch(), kRate21);
}

// Closing one of the two rows asks about the other as before: it stays open, so its
// changes stay in it, unsaved.
TEST_F(SharedFileClosingTest, ClosingOneRowStillAsksAboutTheOtherThatStaysOpen) {
  OpenTwoTorches(kRate21, kRate22);
  mView.answers = {kYes};
  EXPECT_TRUE(Layers().CloseLayer(0));
  EXPECT_EQ(mView.overLayers.size(), 1u);
  EXPECT_EQ(Torch(), kRate21);
  ASSERT_EQ(Layers().GetCount(), 1);
  EXPECT_EQ(Layers().Get(0).text, kRate22);
}

TEST_F(SharedFileClosingTest, SaveQuestionsNameTheRowWhenTwoLayersShareAName) {
  OpenTwoTorches(kRate21, kRate22);
  mView.answers = {kNo, kNo};
  ASSERT_TRUE(Layers().ConfirmClosingAll());
  EXPECT_EQ(mView.asked, (Lines{"Do you want to save changes to layer torch (row 1)?",
                                "Do you want to save changes to layer torch (row 2)?"}));
  // The Layers pane's delete tool.
  mView.Clear();
  mView.answers = {kCancel};
  EXPECT_FALSE(Layers().CloseLayer(1, TSaveQuestion::kSystemModified));
  EXPECT_EQ(mView.asked, Lines{"System was modified: layer torch (row 2). Save?"});

  // A name no other layer has keeps the questions as they were.
  Spill(mFolder.Dir() / "smoke.lua", kTorch);
  ASSERT_EQ(Layers().LoadLayer(Path("smoke.lua"), false), TLayerList::kLoadedEffect);
  mEditor.Record<ChangeGraphEditAction>(0, 2, Layers().Get(2).text, kRate21);
  for (const TSaveQuestion question : {TSaveQuestion::kNamed, TSaveQuestion::kSystemModified}) {
    mView.Clear();
    mView.answers = {kCancel};
    EXPECT_FALSE(Layers().CloseLayer(2, question));
    EXPECT_EQ(mView.asked, Lines{question == TSaveQuestion::kNamed ? "Do you want to save changes to smoke?"
                                                                   : "System was modified. Save?"});
  }
  EXPECT_EQ(Layers().GetCount(), 3);
}

// Save System As onto the open container's file: a layer's script there would leave
// Save Container nothing to write back, so it is refused with the reason.
TEST_F(SharedFileClosingTest, SaveAsOntoTheOpenContainerIsRefusedAndTheContainerStays) {
  for (const char* name : {"a.lua", "b.lua"}) Spill(mFolder.Dir() / name, kTorch);
  const std::string container = "CreateFx{spec=\"a.lua\",x=10.00,y=20.00,layer=0};\n"
                                "CreateFx{spec=\"b.lua\",x=30.00,y=40.00,layer=0};\n";
  Spill(mFolder.Dir() / "scene.lua", container);
  ASSERT_EQ(Layers().LoadLayer(Path("scene.lua"), false), TLayerList::kLoadedOther);
  mEditor.Record<ChangeGraphEditAction>(0, 0, Layers().Get(0).text, kRate21);
  fs::create_directories(mFolder.Dir() / "sub");
  fs::create_symlink(mFolder.Dir() / "scene.lua", mFolder.Dir() / "scene-link.lua");
  for (const std::string& target : {Path("scene.lua"), Path("scene"), Path("sub/../scene.lua"), Path("scene-link.lua")}) {
    SCOPED_TRACE(target);
    mView.Clear();
    mOutput.Take();
    EXPECT_FALSE(Layers().SaveLayerAs(0, target));
    EXPECT_EQ(Slurp(mFolder.Dir() / "scene.lua"), container) << "bytes of the container";
    ASSERT_EQ(mView.errors.size(), 1u);
    EXPECT_NE(mView.errors[0].find("open container"), std::string::npos) << mView.errors[0];
    EXPECT_NE(mView.errors[0].find("layer a (row 1)"), std::string::npos) << mView.errors[0];
    EXPECT_NE(mView.errors[0].find("Save Container could not write the container back"), std::string::npos);
    ASSERT_FALSE(mOutput.Get().empty());
    EXPECT_EQ(mOutput.Get().back().rfind("Save cancelled: the file [", 0), 0u) << mOutput.Get().back();
    EXPECT_EQ(Layers().Get(0).name, "a");
    EXPECT_EQ(Layers().Get(0).text, kRate21);
    EXPECT_TRUE(Layers().Get(0).IsModified());
  }
  // The container still writes back, and another name takes the layer.
  ASSERT_TRUE(SaveContainer(mEditor, Layers().GetContainerPath()));
  EXPECT_EQ(Slurp(mFolder.Dir() / "scene.lua"), container);
  EXPECT_TRUE(Layers().SaveLayerAs(0, Path("c.lua")));
  EXPECT_EQ(Slurp(mFolder.Dir() / "c.lua"), kRate21);
}

}  // namespace
