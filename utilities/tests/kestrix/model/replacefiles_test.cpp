// Commands that write files the user did not all name never replace one unasked: New
// System's container and numbered scripts beside the chosen file, a file an open layer
// shows, and Save System As onto any container whose layers are open. A file the editor
// could not write is refused before any question.
#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <string>
#include <vector>

#include "actions.h"
#include "container.h"
#include "editor.h"
#include "effecttemplate.h"
#include "filetestutil.h"
#include "fxsprite.h"
#include "modelfixture.h"
#include "neweffectfiles.h"
#include "scripthook.h"

namespace {

namespace fs = std::filesystem;

const std::string kMine = "SetNumParticles(3)\npPosition:Init(dLocus)\nfunction Update(s) CreateParticles(1) end\n";

// Answers every question with the answers given and notes each one.
class TReplaceAnswers : public TEditorView {
 public:
  bool ConfirmReplaceFiles(const std::string& caption, const std::string& question) override {
    replaceQuestions.push_back(caption + ": " + question);
    return replace;
  }
  bool ConfirmSaveOverLayers(const std::string& question) override {
    layerQuestions.push_back(question);
    return overLayers;
  }
  TSaveAnswer AskSaveChanges(const std::string&, const std::string&) override { return TSaveAnswer::kDiscard; }
  void ReportError(const std::string& text) override { errors.push_back(text); }
  void Clear() {
    replaceQuestions.clear();
    layerQuestions.clear();
    errors.clear();
  }
  bool replace = false, overLayers = false;
  Lines replaceQuestions, layerQuestions, errors;
};

class ReplaceFilesTest : public ::testing::Test {
 protected:
  void SetUp() override { mEditor.SetView(&mView); }
  TLayerList& Layers() { return mEditor.GetLayers(); }
  std::string Path(const std::string& name) const { return mFolder.Path(name); }
  // The text a template gives with its default texture.
  static std::string TemplateText(const TEffectTemplate& t) {
    std::vector<std::string> textures;
    return MakeScriptFromTemplate(TemplateBody(t.text), "Default", KESTRIX_TEMPLATE_DIR, &textures);
  }
  static std::vector<TEffectTemplate> Templates() {
    std::vector<std::string> problems;
    std::vector<TEffectTemplate> templates = ReadTemplateFolder(KESTRIX_TEMPLATE_DIR, &problems);
    EXPECT_TRUE(problems.empty());
    EXPECT_GE(templates.size(), 3u);
    return templates;
  }
  std::string SpecOf(int system) { return mPreview.GetSystem(system)->GetSpec().CStr(); }
  // The user types at the start of the selected layer's script.
  void Type(const std::string& typed) {
    mPage.InsertText(0, typed);
    HandleScriptChange(mEditor, kModInsertText | kPerformedUser, 0, int(typed.size()), typed);
  }

  TTestFolder mFolder;
  TOutputLines mOutput;
  TReplaceAnswers mView;
  TAnimWindow mPreview{800, 600};
  TTextPage mPage;
  TEditor mEditor{&mPreview, &mPage};
};

// Every template written over a user's files of the same names: the one question names
// every file that exists; No writes nothing, Yes writes every file of the plan.
TEST_F(ReplaceFilesTest, NewSystemOverExistingFilesOfEveryTemplateAsksNamingThemAndOnlyYesReplaces) {
  for (const TEffectTemplate& t : Templates()) {
    const std::vector<TEffectFile> plan = PlanNewEffectFiles(Path("nh.lua"), TemplateText(t));
    // The user's own files at every name but the chosen one (a template of one system: the chosen one).
    const size_t firstMine = plan.size() > 1 ? 1 : 0;
    for (const bool append : {false, true}) {
      for (const bool yes : {false, true}) {
        SCOPED_TRACE(t.name + (append ? ", added to the current systems" : ", in place of them") +
                     (yes ? ", Yes" : ", No"));
        for (const TEffectFile& file : plan) fs::remove(file.path);
        for (size_t i = firstMine; i < plan.size(); ++i) Spill(plan[i].path, "-- mine " + std::to_string(i) + "\n");
        mView.Clear();
        mView.replace = yes;
        std::string error;
        EXPECT_EQ(WriteNewEffect(mEditor, plan, append, &error),
                  yes ? TNewEffectWrite::kWritten : TNewEffectWrite::kCancelled)
            << error;
        ASSERT_EQ(mView.replaceQuestions.size(), 1u);
        for (size_t i = 0; i < plan.size(); ++i)
          EXPECT_EQ(mView.replaceQuestions[0].find("[" + plan[i].path + "]") != std::string::npos, i >= firstMine)
              << mView.replaceQuestions[0];
        EXPECT_EQ(mView.replaceQuestions[0].rfind("New System: ", 0), 0u);
        for (size_t i = 0; i < plan.size(); ++i) {
          const std::string expected = yes ? plan[i].text : i >= firstMine ? "-- mine " + std::to_string(i) + "\n" : "";
          EXPECT_EQ(fs::exists(plan[i].path) ? Slurp(plan[i].path) : "", expected) << plan[i].path;
        }
      }
    }
    // No file there: nothing to ask.
    for (const TEffectFile& file : plan) fs::remove(file.path);
    mView.Clear();
    std::string error;
    EXPECT_EQ(WriteNewEffect(mEditor, plan, true, &error), TNewEffectWrite::kWritten) << error;
    EXPECT_EQ(mView.replaceQuestions, Lines{}) << t.name;
    for (const TEffectFile& file : plan) fs::remove(file.path);
  }
}

// "Add to current" onto the file of an open layer: the editor's own question names the
// layer; after Yes every layer of that file shows what was written, after No the file and
// the layer stay as they were.
TEST_F(ReplaceFilesTest, NewSystemAddedOntoAnOpenLayersFileAsksNamingItAndTheLayerShowsTheNewEffect) {
  const std::string newEffect = "SetNumParticles(7)\npPosition:Init(dLocus)\nfunction Update(s) CreateParticles(2) end\n";
  for (const bool edited : {false, true}) {
    for (const bool yes : {false, true}) {
      SCOPED_TRACE(std::string(edited ? "edited" : "unedited") + (yes ? ", Yes" : ", No"));
      Layers().DeleteAll();
      Spill(Path("other.lua"), kMine);
      Spill(Path("nh.lua"), kMine);
      ASSERT_EQ(Layers().LoadLayer(Path("nh.lua"), false), TLayerList::kLoadedEffect);
      if (edited) Type("-- edited\n");
      ASSERT_EQ(Layers().LoadLayer(Path("other.lua"), false), TLayerList::kLoadedEffect);
      const std::string before = Layers().Get(0).text;
      mView.Clear();
      mView.overLayers = yes;
      std::string error;
      EXPECT_EQ(WriteNewEffect(mEditor, PlanNewEffectFiles(Path("nh.lua"), newEffect), true, &error),
                yes ? TNewEffectWrite::kWritten : TNewEffectWrite::kCancelled)
          << error;
      ASSERT_EQ(mView.layerQuestions.size(), 1u);
      const std::string& question = mView.layerQuestions[0];
      EXPECT_NE(question.find("[" + Path("nh.lua") + "] is open as layer nh (row 1)"), std::string::npos) << question;
      EXPECT_EQ(question.find("changes of its own") != std::string::npos, edited) << question;
      EXPECT_EQ(mView.replaceQuestions, Lines{}) << "one question about the file";
      EXPECT_EQ(Slurp(Path("nh.lua")), yes ? newEffect : kMine);
      ASSERT_EQ(Layers().GetCount(), 2);
      EXPECT_EQ(Layers().Get(0).text, yes ? newEffect : before);
      EXPECT_EQ(Layers().Get(0).IsModified(), !yes && edited);
      EXPECT_EQ(Layers().Get(1).text, kMine) << "the other layer is untouched";
      if (yes) {
        EXPECT_EQ(SpecOf(0), newEffect) << "the layer runs what it shows";
      }
    }
  }

  // A numbered script of a template that an open layer shows: that layer follows too.
  Layers().DeleteAll();
  Spill(Path("fire_p1.lua"), kMine);
  ASSERT_EQ(Layers().LoadLayer(Path("fire_p1.lua"), false), TLayerList::kLoadedEffect);
  const std::vector<TEffectFile> plan = PlanNewEffectFiles(Path("fire.lua"), "\nx=1,y=2\n-P-\n" + newEffect);
  ASSERT_EQ(plan.size(), 2u);
  mView.Clear();
  mView.overLayers = true;
  std::string error;
  EXPECT_EQ(WriteNewEffect(mEditor, plan, true, &error), TNewEffectWrite::kWritten) << error;
  ASSERT_EQ(mView.layerQuestions.size(), 1u);
  EXPECT_NE(mView.layerQuestions[0].find("layer fire_p1 (row 1)"), std::string::npos) << mView.layerQuestions[0];
  EXPECT_EQ(Slurp(Path("fire_p1.lua")), plan[1].text);
  EXPECT_EQ(Layers().Get(0).text, plan[1].text);
  EXPECT_FALSE(Layers().Get(0).IsModified());
}

// Save System As onto any container whose layers are open (opened, appended, nested or
// saved) is refused with the reason and leaves every container's bytes; once its layers
// are closed, it is an ordinary file again.
TEST_F(ReplaceFilesTest, SaveAsOntoEveryOpenContainerAfterAppendsIsRefused) {
  for (const char* name : {"a.lua", "b.lua", "c.lua", "d.lua", "e.lua"}) Spill(Path(name), kMine);
  const std::string scene = "CreateFx{spec=\"a.lua\",x=1.00,y=2.00,layer=0};\n"
                            "CreateFx{spec=\"b.lua\",x=3.00,y=4.00,layer=0};\n"
                            "CreateFx{spec=\"c.lua\",x=5.00,y=6.00,layer=0};\n";
  const std::string dup = "CreateFx{spec=\"d.lua\",x=7.00,y=8.00,layer=0};\n"
                          "CreateFx{spec=\"inner.lua\",x=0.00,y=0.00,layer=0};\n";
  const std::string inner = "CreateFx{spec=\"e.lua\",x=9.00,y=9.00,layer=0};\n";
  Spill(Path("scene-sa.lua"), scene);
  Spill(Path("dup2.lua"), dup);
  Spill(Path("inner.lua"), inner);
  ASSERT_EQ(Layers().LoadLayer(Path("scene-sa.lua"), false), TLayerList::kLoadedOther);
  ASSERT_EQ(Layers().LoadLayer(Path("dup2.lua"), false), TLayerList::kLoadedOther);  // appended
  ASSERT_EQ(Layers().GetCount(), 5);
  const std::vector<std::pair<std::string, std::string>> containers = {
      {Path("scene-sa.lua"), scene}, {Path("dup2.lua"), dup}, {Path("inner.lua"), inner}};
  for (int row = 0; row < Layers().GetCount(); ++row) {
    Layers().SelectLayer(row);
    Type("-- row " + std::to_string(row) + "\n");
    for (const auto& [path, bytes] : containers) {
      SCOPED_TRACE(path + " from row " + std::to_string(row + 1));
      mView.Clear();
      mView.replace = mView.overLayers = true;
      EXPECT_FALSE(Layers().SaveLayerAs(row, path));
      for (const auto& [other, otherBytes] : containers) EXPECT_EQ(Slurp(other), otherBytes) << other;
      ASSERT_EQ(mView.errors.size(), 1u);
      EXPECT_NE(mView.errors[0].find("open container"), std::string::npos) << mView.errors[0];
      EXPECT_EQ(mView.replaceQuestions, Lines{}) << "refused before any question";
      EXPECT_TRUE(Layers().Get(row).IsModified());
    }
  }
  // Save Container writes every open layer into the file it saves: that file is an open
  // container too.
  ASSERT_TRUE(SaveContainer(mEditor, Path("saved.lua")));
  const std::string saved = Slurp(Path("saved.lua"));
  mView.Clear();
  EXPECT_FALSE(Layers().SaveLayerAs(0, Path("saved.lua")));
  EXPECT_EQ(Slurp(Path("saved.lua")), saved);

  // The layers of scene-sa.lua closed (an undo takes back none of them): it no longer
  // places open layers, so replacing it is only asked about.
  for (int i = 0; i < 3; ++i) Layers().DeleteLayer(0);
  mView.Clear();
  mView.replace = false;
  EXPECT_FALSE(Layers().SaveLayerAs(0, Path("scene-sa.lua")));
  EXPECT_EQ(mView.errors, Lines{});
  ASSERT_EQ(mView.replaceQuestions.size(), 1u);
  EXPECT_NE(mView.replaceQuestions[0].find("[" + Path("scene-sa.lua") + "] already exists"), std::string::npos);
  EXPECT_EQ(Slurp(Path("scene-sa.lua")), scene);
  EXPECT_FALSE(Layers().SaveLayerAs(0, Path("dup2.lua"))) << "still open";
  EXPECT_EQ(Slurp(Path("dup2.lua")), dup);
}

// Which files Save System As asks about with the plain question: an existing file no
// layer shows. The layer's own file and another layer's have questions of their own.
TEST_F(ReplaceFilesTest, SaveAsAsksBeforeReplacingAnExistingFileAndOnlyYesReplacesIt) {
  for (const char* name : {"a.lua", "b.lua", "other.lua"}) Spill(Path(name), kMine);
  ASSERT_EQ(Layers().LoadLayer(Path("a.lua"), false), TLayerList::kLoadedEffect);
  ASSERT_EQ(Layers().LoadLayer(Path("b.lua"), false), TLayerList::kLoadedEffect);
  Layers().SelectLayer(0);
  Type("-- edited\n");
  const struct {
    std::string path;
    bool plainQuestion, layerQuestion;
  } cases[] = {{Path("other.lua"), true, false}, {Path("b.lua"), false, true}, {Path("sub/../b.lua"), false, true},
               {Path("new.lua"), false, false}};
  fs::create_directories(mFolder.Dir() / "sub");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    mView.Clear();
    mView.replace = mView.overLayers = false;
    const bool saved = Layers().SaveLayerAs(0, c.path);
    EXPECT_EQ(saved, !c.plainQuestion && !c.layerQuestion);
    EXPECT_EQ(mView.replaceQuestions.size(), c.plainQuestion ? 1u : 0u);
    EXPECT_EQ(mView.layerQuestions.size(), c.layerQuestion ? 1u : 0u);
    if (c.plainQuestion) {
      EXPECT_EQ(mView.replaceQuestions[0], "Save System As: The file [" + c.path + "] already exists.\n\nReplace it?");
      EXPECT_EQ(Slurp(c.path), kMine);
      EXPECT_EQ(mOutput.Get().back(), "Save cancelled: the file [" + c.path + "] already exists");
    }
  }
  mView.Clear();
  mView.replace = true;
  EXPECT_TRUE(Layers().SaveLayerAs(0, Path("other.lua")));
  EXPECT_EQ(mView.replaceQuestions.size(), 1u);
  EXPECT_EQ(Slurp(Path("other.lua")), Layers().Get(0).text);
}

// As an ordinary user: a write-protected target is refused at once with the reason, with
// no question that a Yes could answer; the file and the layers stay as they were.
TEST_F(ReplaceFilesTest, AWriteProtectedTargetIsRefusedBeforeAnyQuestion) {
  fs::permissions(mFolder.Dir(), fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
  const fs::path mine = mFolder.Dir() / "mine";
  fs::create_directory(mine);
  GiveToUnprivilegedUser(mine.string());
  const fs::perms readOnly = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
  const std::string locked = (mine / "locked.lua").string(), part = (mine / "nh_p1.lua").string();
  for (const std::string& path : {locked, part}) {
    Spill(path, "-- theirs\n");
    GiveToUnprivilegedUser(path);
    fs::permissions(path, readOnly);
  }
  const std::string layer = (mine / "layer.lua").string();
  Spill(layer, kMine);
  GiveToUnprivilegedUser(layer);
  ASSERT_EQ(Layers().LoadLayer(layer, false), TLayerList::kLoadedEffect);
  Type("-- edited\n");
  mView.replace = mView.overLayers = true;
  EXPECT_EQ(RunUnprivileged([&]() -> std::string {
              mView.Clear();
              if (Layers().SaveLayerAs(0, locked)) return "saved as";
              if (!mView.replaceQuestions.empty()) return "asked: " + mView.replaceQuestions[0];
              if (mView.errors.size() != 1 || mView.errors[0].find("write-protected") == std::string::npos)
                return "told: " + (mView.errors.empty() ? std::string("nothing") : mView.errors[0]);
              if (mOutput.Get().back() != "Error: Couldn't write to file [" + locked + "]") return mOutput.Get().back();
              // New System whose numbered script is write-protected: nothing is written.
              mView.Clear();
              std::string error;
              const std::vector<TEffectFile> plan =
                  PlanNewEffectFiles((mine / "nh.lua").string(), "\nx=1,y=2\n-P-\n" + kMine);
              if (WriteNewEffect(mEditor, plan, true, &error) != TNewEffectWrite::kFailed) return "new system written";
              if (!mView.replaceQuestions.empty()) return "asked: " + mView.replaceQuestions[0];
              if (error.find("write-protected") == std::string::npos || error.find(part) == std::string::npos)
                return "error: " + error;
              return fs::exists(plan[0].path) ? "the container was written" : "";
            }),
            "");
  EXPECT_EQ(Slurp(locked), "-- theirs\n");
  EXPECT_EQ(Slurp(part), "-- theirs\n");
  EXPECT_EQ(Layers().Get(0).path, layer);
  EXPECT_TRUE(Layers().Get(0).IsModified());
}

// The Layers pane's delete tool names the layer it would delete, and the row when two
// layers share the name.
TEST_F(ReplaceFilesTest, TheDeleteToolsQuestionNamesTheLayer) {
  Spill(Path("torch.lua"), kMine);
  Spill(Path("smoke.lua"), kMine);
  Spill(Path("torches.lua"), "CreateFx{spec=\"torch.lua\",x=1.00,y=2.00,layer=0};\n"
                             "CreateFx{spec=\"torch.lua\",x=3.00,y=4.00,layer=0};\n");
  ASSERT_EQ(Layers().LoadLayer(Path("torches.lua"), false), TLayerList::kLoadedOther);
  ASSERT_EQ(Layers().LoadLayer(Path("smoke.lua"), false), TLayerList::kLoadedEffect);
  const Lines expected = {"Delete the particle system torch (row 1)?", "Delete the particle system torch (row 2)?",
                          "Delete the particle system smoke?"};
  for (int row = 0; row < 3; ++row) EXPECT_EQ(Layers().DeleteQuestion(row), expected[size_t(row)]);
}

}  // namespace
