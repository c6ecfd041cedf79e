// What the tests of commands that replace files share: an editor whose questions are
// answered as the test sets them and noted, in a folder of the test's own, and the
// shipped templates' texts.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor.h"
#include "effecttemplate.h"
#include "fxsprite.h"
#include "modelfixture.h"
#include "newsystem.h"
#include "scripthook.h"

inline const std::string kMine = "SetNumParticles(3)\npPosition:Init(dLocus)\nfunction Update(s) CreateParticles(1) end\n";

// Each answer to New System's question, and what the command then does.
struct TNewSystemAnswer {
  TReplaceAnswer answer;
  TNewEffectWrite result;
  const char* label;
};
inline constexpr TNewSystemAnswer kNewSystemAnswers[] = {{TReplaceAnswer::kReplace, TNewEffectWrite::kWritten, "Yes"},
                                                         {TReplaceAnswer::kOtherName, TNewEffectWrite::kOtherName, "No"},
                                                         {TReplaceAnswer::kCancel, TNewEffectWrite::kCancelled, "Cancel"}};

// Answers every question with the answers given and notes each one.
class TReplaceAnswers : public TEditorView {
 public:
  bool ConfirmReplaceFiles(const std::string& caption, const std::string& question) override {
    replaceQuestions.push_back(caption + ": " + question);
    return replace;
  }
  TReplaceAnswer AskReplaceForNewEffect(const std::string& question) override {
    newQuestions.push_back(question);
    return newEffect;
  }
  bool ConfirmSaveOverLayers(const std::string& question) override {
    layerQuestions.push_back(question);
    return overLayers;
  }
  TSaveAnswer AskSaveChanges(const std::string& name, const std::string&) override {
    saveQuestions.push_back(name);
    return TSaveAnswer::kDiscard;
  }
  void ReportError(const std::string& text) override { errors.push_back(text); }
  void Clear() {
    replaceQuestions.clear();
    newQuestions.clear();
    layerQuestions.clear();
    saveQuestions.clear();
    errors.clear();
  }
  bool replace = false, overLayers = false;
  TReplaceAnswer newEffect = TReplaceAnswer::kCancel;
  Lines replaceQuestions, newQuestions, layerQuestions, saveQuestions, errors;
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
  // New System once the file is chosen, as the command runs it: the files written and,
  // when they were, opened.
  TNewEffectWrite NewSystem(const std::vector<TEffectFile>& plan, bool append, std::string* error) {
    const TNewEffectWrite written = WriteNewEffect(mEditor, plan, append, error);
    if (written == TNewEffectWrite::kWritten) OpenNewEffect(mEditor, plan, append);
    return written;
  }

  TTestFolder mFolder;
  TOutputLines mOutput;
  TReplaceAnswers mView;
  TAnimWindow mPreview{800, 600};
  TTextPage mPage;
  TEditor mEditor{&mPreview, &mPage};
};
