// New System onto the file of an open layer, as a user runs it: every shipped template,
// in place of the layers and added to them, answered Yes, No and Cancel. The one question
// names the layer and says its changes are replaced; nothing but what the user chose is
// written, and what was written opens as its systems, never a container run as an effect.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "containerfile.h"
#include "replacefixture.h"

namespace {

namespace fs = std::filesystem;

using Shown = std::vector<std::pair<std::string, std::string>>;  // each layer's path and text

class NewSystemOverTest : public ReplaceFilesTest {
 protected:
  Shown LayersShown() {
    Shown shown;
    for (int i = 0; i < Layers().GetCount(); ++i) shown.emplace_back(Layers().Get(i).path, Layers().Get(i).text);
    return shown;
  }
};

TEST_F(NewSystemOverTest, EveryTemplateOntoAnOpenLayersFileWritesOnlyWhatWasChosenAndOpensItsSystems) {
  const std::string edit = "-- edited\n";
  int cases = 0;
  for (const TEffectTemplate& t : Templates()) {
    const bool several = PlanNewEffectFiles(Path("w.lua"), TemplateText(t)).size() > 1;
    // The open layer's file: the chosen one, and for several systems a numbered script too.
    std::vector<size_t> targets{0};
    if (several) targets.push_back(1);
    for (const size_t target : targets) {
      for (const bool append : {false, true}) {
        for (const TNewSystemAnswer& a : kNewSystemAnswers) {
          // A name of its own: a container written by an earlier case stays the one Save
          // Container writes.
          const std::vector<TEffectFile> plan =
              PlanNewEffectFiles(Path("w" + std::to_string(++cases) + ".lua"), TemplateText(t));
          // The systems the new effect opens as layers: the chosen file, or the numbered scripts.
          Shown systems;
          for (size_t i = several ? 1 : 0; i < plan.size(); ++i) systems.emplace_back(plan[i].path, plan[i].text);
          const std::string& file = plan[target].path;
          SCOPED_TRACE(t.name + " onto " + TLayerList::FileNameOf(file) + (append ? ", added, " : ", in place, ") +
                       a.label);
          Layers().DeleteAll();
          mEditor.GetHistory().Clear();
          for (const TEffectFile& f : plan) fs::remove(f.path);
          for (const std::string name : {"before.lua", "after.lua"}) Spill(Path(name), kMine);
          Spill(file, kMine);
          // Rows: an untouched layer, the edited layer of the file, another edited layer.
          ASSERT_EQ(Layers().LoadLayer(Path("before.lua"), false), TLayerList::kLoadedEffect);
          ASSERT_EQ(Layers().LoadLayer(file, false), TLayerList::kLoadedEffect);
          Type(edit);
          ASSERT_EQ(Layers().LoadLayer(Path("after.lua"), false), TLayerList::kLoadedEffect);
          Type(edit);
          const Shown before = LayersShown();
          const TFxSprite* afterSystem = mPreview.GetSystem(2);
          mView.Clear();
          mView.newEffect = a.answer;
          std::string error;
          EXPECT_EQ(NewSystem(plan, append, &error), a.result) << error;

          // One question, naming the layer and saying its changes go.
          ASSERT_EQ(mView.newQuestions.size(), 1u);
          const std::string& question = mView.newQuestions[0];
          EXPECT_NE(question.find("[" + file + "]"), std::string::npos) << question;
          EXPECT_NE(question.find("layer " + TLayerList::NameOf(file) + " (row 2), which has changes of its own"),
                    std::string::npos)
              << question;
          EXPECT_NE(question.find("That layer's changes are not saved: the new effect replaces them"), std::string::npos) << question;
          EXPECT_EQ(mView.replaceQuestions, Lines{});
          EXPECT_EQ(mView.layerQuestions, Lines{});
          // No save is offered for the layer whose file is replaced; in place, the other
          // modified layer is asked about as before (and not saved: No).
          const bool yes = a.answer == TReplaceAnswer::kReplace;
          EXPECT_EQ(mView.saveQuestions, yes && !append ? Lines{"after"} : Lines{});

          for (const TEffectFile& f : plan)
            EXPECT_EQ(fs::exists(f.path) ? Slurp(f.path) : "", yes ? f.text : &f == &plan[target] ? kMine : "")
                << f.path;
          EXPECT_EQ(Slurp(Path("before.lua")), kMine);
          EXPECT_EQ(Slurp(Path("after.lua")), kMine);
          if (!yes) {
            EXPECT_EQ(LayersShown(), before) << "every layer stays as it was, its changes kept";
            continue;
          }
          Shown expected;
          if (!append) {
            expected = systems;
          } else if (!several) {
            expected = {before[0], systems[0], before[2]};
          } else if (target == 0) {
            // The container's systems stand where the layer of its file stood.
            expected = {before[0]};
            expected.insert(expected.end(), systems.begin(), systems.end());
            expected.push_back(before[2]);
          } else {
            // The numbered script's layer shows the new effect; the container adds its systems.
            expected = {before[0], systems[0], before[2]};
            expected.insert(expected.end(), systems.begin(), systems.end());
          }
          EXPECT_EQ(LayersShown(), expected);
          ASSERT_EQ(mPreview.GetSystemCount(), Layers().GetCount());
          for (int i = 0; i < Layers().GetCount(); ++i) {
            EXPECT_FALSE(IsContainerText(Layers().Get(i).text)) << "row " << i + 1;
            // The new effect's layers run what they show (a layer a container placed ran
            // its file, which holds it).
            for (const auto& [path, text] : systems) {
              if (Layers().Get(i).path == path) {
                EXPECT_EQ(SpecOf(i) == path ? Slurp(path) : SpecOf(i), text) << "row " << i + 1;
              }
            }
          }
          EXPECT_EQ(mPreview.GetErrorText().find("CreateFx"), std::string::npos) << mPreview.GetErrorText();
          if (append) {
            EXPECT_EQ(mPreview.GetSystem(Layers().GetCount() - (several && target == 1 ? int(systems.size()) + 1 : 1)),
                      afterSystem)
                << "the other layers' systems play on";
            EXPECT_TRUE(Layers().Get(Layers().GetCount() - (several && target == 1 ? int(systems.size()) + 1 : 1))
                            .IsModified());
          }
          const int selected = Layers().GetSelected();
          ASSERT_GE(selected, 0);
          EXPECT_EQ(mPage.GetText(), Layers().Get(selected).text) << "the page shows the selected layer";
          EXPECT_NE(Layers().Get(selected).path, before[0].first) << "a layer of the new effect is selected";
        }
      }
    }
  }
  EXPECT_GE(cases, 3 * 2 * 3);
}

}  // namespace
