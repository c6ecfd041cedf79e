// Commands that write files the user did not all name never replace one unasked: New
// System's container and numbered scripts beside the chosen file, a file an open layer
// shows, and Save System As onto any container whose layers are open. A file the editor
// could not write is refused before any question.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "container.h"
#include "filetestutil.h"
#include "replacefixture.h"

namespace {

namespace fs = std::filesystem;

// Every template written over a user's files of the same names: the one question names
// every file that exists; Yes writes every file of the plan, No (another name) and Cancel
// write nothing.
TEST_F(ReplaceFilesTest, NewSystemOverExistingFilesOfEveryTemplateAsksNamingThemAndOnlyYesReplaces) {
  for (const TEffectTemplate& t : Templates()) {
    const std::vector<TEffectFile> plan = PlanNewEffectFiles(Path("nh.lua"), TemplateText(t));
    // The user's own files at every name but the chosen one (a template of one system: the chosen one).
    const size_t firstMine = plan.size() > 1 ? 1 : 0;
    for (const bool append : {false, true}) {
      for (const TNewSystemAnswer& a : kNewSystemAnswers) {
        SCOPED_TRACE(t.name + (append ? ", added to the current systems, " : ", in place of them, ") + a.label);
        for (const TEffectFile& file : plan) fs::remove(file.path);
        for (size_t i = firstMine; i < plan.size(); ++i) Spill(plan[i].path, "-- mine " + std::to_string(i) + "\n");
        mView.Clear();
        mView.newEffect = a.answer;
        std::string error;
        EXPECT_EQ(WriteNewEffect(mEditor, plan, append, &error), a.result) << error;
        ASSERT_EQ(mView.newQuestions.size(), 1u);
        for (size_t i = 0; i < plan.size(); ++i)
          EXPECT_EQ(mView.newQuestions[0].find("[" + plan[i].path + "]") != std::string::npos, i >= firstMine)
              << mView.newQuestions[0];
        EXPECT_NE(mView.newQuestions[0].find("No chooses another name"), std::string::npos) << mView.newQuestions[0];
        const bool yes = a.answer == TReplaceAnswer::kReplace;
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
    EXPECT_EQ(mView.newQuestions, Lines{}) << t.name;
    for (const TEffectFile& file : plan) fs::remove(file.path);
  }
}

// "Add to current" onto the file of an open layer: the editor's one question names the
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
      mView.newEffect = yes ? TReplaceAnswer::kReplace : TReplaceAnswer::kOtherName;
      std::string error;
      EXPECT_EQ(NewSystem(PlanNewEffectFiles(Path("nh.lua"), newEffect), true, &error),
                yes ? TNewEffectWrite::kWritten : TNewEffectWrite::kOtherName)
          << error;
      ASSERT_EQ(mView.newQuestions.size(), 1u);
      const std::string& question = mView.newQuestions[0];
      EXPECT_NE(question.find("The file [" + Path("nh.lua") + "] is open as layer nh (row 1)"), std::string::npos)
          << question;
      EXPECT_NE(question.find("Every layer of [" + Path("nh.lua") + "] then shows the new effect"), std::string::npos)
          << question;
      EXPECT_EQ(question.find("changes of its own") != std::string::npos, edited) << question;
      EXPECT_EQ(Slurp(Path("nh.lua")), yes ? newEffect : kMine);
      ASSERT_EQ(Layers().GetCount(), 2);
      EXPECT_EQ(Layers().Get(0).text, yes ? newEffect : before);
      EXPECT_EQ(Layers().Get(0).IsModified(), !yes && edited);
      EXPECT_EQ(Layers().Get(1).text, kMine) << "the other layer is untouched";
      if (yes) {
        EXPECT_EQ(SpecOf(0), newEffect) << "the layer runs what it shows";
        EXPECT_EQ(Layers().GetSelected(), 0) << "the layer of the new effect";
      }
    }
  }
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
              if (fs::exists(plan[0].path)) return "the container was written";
              // Save Container As onto it: refused with the reason, not asked about.
              mView.Clear();
              if (SaveContainerAsking(mEditor, locked, true)) return "container saved";
              if (!mView.replaceQuestions.empty()) return "asked: " + mView.replaceQuestions[0];
              if (mView.errors.size() != 1 || mView.errors[0].find("write-protected") == std::string::npos)
                return "told: " + (mView.errors.empty() ? std::string("nothing") : mView.errors[0]);
              return "";
            }),
            "");
  EXPECT_EQ(Slurp(locked), "-- theirs\n");
  EXPECT_EQ(Slurp(part), "-- theirs\n");
  EXPECT_EQ(Layers().Get(0).path, layer);
  EXPECT_TRUE(Layers().Get(0).IsModified());
}

// Save Container As checks its target as Save Container would before asking anything:
// onto a layer's own file, or with a layer it cannot name, it is refused with the reason
// and every file stays; any other file that exists is asked about, and only Yes replaces
// it.
TEST_F(ReplaceFilesTest, SaveContainerAsRefusesWhatSaveContainerWouldBeforeAnyQuestion) {
  for (const char* name : {"a.lua", "b.lua", "mine.lua"}) Spill(Path(name), kMine);
  const std::string same = "CreateFx{spec=\"a.lua\",x=0.00,y=0.00,layer=0};\n"
                           "CreateFx{spec=\"b.lua\",x=0.00,y=0.00,layer=0};\n";
  Spill(Path("copy.lua"), same);
  ASSERT_EQ(Layers().LoadLayer(Path("a.lua"), false), TLayerList::kLoadedEffect);
  ASSERT_EQ(Layers().LoadLayer(Path("b.lua"), false), TLayerList::kLoadedEffect);
  Type("-- edited\n");
  const struct {
    std::string path;
    const char* refusal;  // what the error says; empty when the target may be written
    const char* question;  // what the question says; empty when nothing is asked
  } cases[] = {
      {Path("a.lua"), "its file is the container file itself", ""},
      {Path("sub/../b.lua"), "its file is the container file itself", ""},
      {Path("mine.lua"), "", "is no container file"},
      {Path("copy.lua"), "", "already exists"},
      {Path("new.lua"), "", ""},
  };
  fs::create_directories(mFolder.Dir() / "sub");
  for (const bool yes : {false, true}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(c.path + (yes ? ", Yes" : ", No"));
      const std::string bytes = fs::exists(c.path) ? Slurp(c.path) : "";
      mView.Clear();
      mView.replace = yes;
      const bool saved = SaveContainerAsking(mEditor, c.path, true);
      EXPECT_EQ(saved, !*c.refusal && (yes || !*c.question));
      ASSERT_EQ(mView.replaceQuestions.size(), *c.question ? 1u : 0u) << "refused before any question";
      if (*c.question) {
        EXPECT_EQ(mView.replaceQuestions[0].rfind("Save Container As: ", 0), 0u) << mView.replaceQuestions[0];
        EXPECT_NE(mView.replaceQuestions[0].find(c.question), std::string::npos) << mView.replaceQuestions[0];
      }
      EXPECT_EQ(mView.errors.size(), *c.refusal ? 1u : 0u);
      if (*c.refusal) {
        EXPECT_NE(mView.errors[0].find(c.refusal), std::string::npos) << mView.errors[0];
      }
      if (saved) {
        EXPECT_EQ(Slurp(c.path), same);
        EXPECT_FALSE(Layers().Get(1).IsModified()) << "the layers are saved with it";
        fs::remove(c.path);
        if (!bytes.empty()) Spill(c.path, bytes);
        Type("-- edited\n");
      } else {
        EXPECT_EQ(fs::exists(c.path) ? Slurp(c.path) : "", bytes);
        EXPECT_TRUE(Layers().Get(1).IsModified());
      }
    }
  }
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
