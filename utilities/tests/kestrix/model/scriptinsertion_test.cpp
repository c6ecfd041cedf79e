// A new control call put into the selected layer's script, through the editor's model.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "actions.h"
#include "controlinsertion.h"
#include "editor.h"
#include "preview.h"
#include "previewenv.h"
#include "scriptinsertion.h"
#include "scriptpage.h"
#include "testfolder.h"

namespace {

namespace fs = std::filesystem;

// What the windows would be told, and which controls the runs build.
class TRefreshLog : public TEditorView, public TPropertyControls {
 public:
  void RebuildProperties() override { log.push_back("rebuild"); }
  void LayerSelected(int index) override { log.push_back("selected " + std::to_string(index)); }
  float AddSlider(float value, const char* label, float, float) override {
    log.push_back(std::string("slider ") + label);
    return value;
  }
  std::vector<std::string> log;
};

class ScriptInsertion : public ::testing::Test {
 protected:
  void SetUp() override {
    mPath = mFolder.Dir() / "insert.lua";
    std::ofstream(mPath, std::ios::binary) << mScript;
    ASSERT_EQ(mEditor.GetLayers().LoadLayer(mPath.string(), false), TLayerList::kLoadedEffect);
  }
  void TearDown() override { fs::remove(mPath); }

  const std::string mScript =
      "SetNumParticles(10)\npScale:Init(Value(0.5))\nfunction Update(s) CreateParticles(1) end\n";
  TTestFolder mFolder;
  fs::path mPath;
  TAnimWindow mPreview{800, 600};
  TTextPage mPage;
  TEditor mEditor{&mPreview, &mPage};
};

TEST_F(ScriptInsertion, SelectedLiteralBecomesTheVariableAndTheCallOpensTheScript) {
  const std::string base = InsertionBaseText(mEditor);
  EXPECT_EQ(base, mScript);
  const std::string name = NextFreeVariableName(base, "gSliderCtrl_");
  ASSERT_EQ(name, "gSliderCtrl_001");
  const int at = int(mScript.find("0.5"));
  const std::string call = SliderCallText(name, "0.5", "Default Name", "0", "100");
  InsertControlCall(mEditor, at, at + 3, name, call);
  const std::string expected =
      "gSliderCtrl_001 = GUI_Slider(\n\t0.5,\n\t\"Default Name\",\n\t0,100);\n\n"
      "SetNumParticles(10)\npScale:Init(Value(gSliderCtrl_001))\nfunction Update(s) CreateParticles(1) end\n";
  EXPECT_EQ(mPage.GetText(), expected);
  EXPECT_EQ(mEditor.GetLayers().Get(0).text, expected);
  EXPECT_TRUE(IsVariableNameUsed(InsertionBaseText(mEditor), name));
  EXPECT_EQ(NextFreeVariableName(InsertionBaseText(mEditor), "gSliderCtrl_"), "gSliderCtrl_002");

  // The re-run the commands end with runs the new script without an error.
  mEditor.GetLayers().RerunAll();
  EXPECT_EQ(mPreview.GetErrorText(), "No Error");
}

TEST_F(ScriptInsertion, WithoutASelectionOnlyTheCallIsInserted) {
  const std::string call = DocCallText("Sparks", "About");
  InsertControlCall(mEditor, 5, 5, "", call);
  EXPECT_EQ(mEditor.GetLayers().Get(0).text, call + mScript);
  InsertControlCall(mEditor, 0, 4, "", "");  // a documentation call keeps the selection
  EXPECT_EQ(mEditor.GetLayers().Get(0).text, call + mScript);
}

// Undoing and redoing an inserted control runs the layer again and builds its controls
// again, so that neither a control without a call nor a call without a control stays.
TEST_F(ScriptInsertion, UndoAndRedoOfAnInsertionRunTheLayerAndRebuildItsControls) {
  const int at = int(mScript.find("0.5"));
  InsertControlCall(mEditor, at, at + 3, "gSliderCtrl_001", SliderCallText("gSliderCtrl_001", "0.5", "Speed", "0", "1"));
  THistory& history = mEditor.GetHistory();
  ASSERT_EQ(history.GetCount(), 3);
  EXPECT_EQ(history.GetLabel(0), "delete text");
  EXPECT_EQ(history.GetLabel(1), "Add text");
  EXPECT_EQ(history.GetLabel(2), "Add text");
  const std::string inserted = mPage.GetText();

  TRefreshLog log;
  mEditor.SetView(&log);
  SetPropertyControls(&log);
  history.Undo();
  EXPECT_EQ(mPage.GetText(), "SetNumParticles(10)\npScale:Init(Value(gSliderCtrl_001))\nfunction Update(s) CreateParticles(1) end\n");
  EXPECT_EQ(log.log, (std::vector<std::string>{"rebuild", "selected 0"})) << "no slider once its call is gone";
  EXPECT_EQ(mEditor.GetLayers().Get(0).text, mPage.GetText());
  log.log.clear();
  history.JumpTo(-1);
  EXPECT_EQ(mPage.GetText(), mScript);
  EXPECT_EQ(mPreview.GetErrorText(), "No Error") << "the layer ran its old text";
  log.log.clear();
  history.JumpTo(2);
  EXPECT_EQ(mPage.GetText(), inserted);
  EXPECT_EQ(log.log.back(), "selected 0");
  EXPECT_EQ(log.log[log.log.size() - 2], "slider Speed") << "the redone call builds its slider";
  EXPECT_EQ(mPreview.GetErrorText(), "No Error");
  SetPropertyControls(nullptr);
  mEditor.SetView(nullptr);
}

// The loader skips a first line starting with "#": a new call goes in after it, so the
// script still compiles.
TEST(ControlCallPlace, ACallGoesInAfterAFirstLineStartingWithHash) {
  const std::string call = "c = GUI_Slider(\n\t1,\n\t\"L\",\n\t0,2);\n\n";
  const struct {
    std::string text, expected;
  } cases[] = {
      {"x = 1\n", call + "x = 1\n"},
      {"#!/usr/bin/effect\nx = 1\n", "#!/usr/bin/effect\n" + call + "x = 1\n"},
      {"# just a note", "# just a note\n" + call},
      {"#\r\nx = 1\n", "#\r\n" + WithLineEnds(call, "\r\n") + "x = 1\n"},  // the first line's end
      {" #x\nx = 1\n", call + " #x\nx = 1\n"},  // not the first byte: no such line
      {"", call},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TextWithControlCall(c.text, 0, 0, "", call), c.expected) << c.text;
    EXPECT_TRUE(ScriptCompiles(c.expected) || c.text[0] == ' ') << c.expected;
  }
  EXPECT_EQ(TextWithControlCall("#!x\ny = 0.5\n", 8, 11, "gS", call), "#!x\n" + call + "y = gS\n");
}

TEST_F(ScriptInsertion, AnInsertedCallKeepsAHashFirstLineFirstAndTheScriptRuns) {
  const std::string script = "#!kestrix effect\n" + mScript;
  mPage.SetText(script);
  mEditor.GetLayers().Get(0).text = script;
  const std::string call = SliderCallText("gSliderCtrl_001", "0.5", "Default Name", "0", "100");
  InsertControlCall(mEditor, 0, 0, "", call);
  EXPECT_EQ(mEditor.GetLayers().Get(0).text, "#!kestrix effect\n" + call + mScript);
  EXPECT_TRUE(ScriptCompiles(mPage.GetText()));
  mEditor.GetLayers().RerunAll();
  EXPECT_EQ(mPreview.GetErrorText(), "No Error");
}

// A call is refused when a call of its kind has the label already, or when the script
// would stop compiling; the same label in another kind, or a script that did not
// compile before, is no reason.
TEST(ControlCallPlace, ALabelUsedByItsKindOrAScriptThatWouldNotCompileIsRefused) {
  const std::string script = "a = GUI_Slider(\n\t1,\n\t\"Default Name\",\n\t0,100);\nb = \"text\" .. 0.5\n";
  const std::string slider = SliderCallText("s", "1", "Default Name", "0", "2");
  const struct {
    std::string text, call, label, variable;
    int from, to;
    const TControlKind& kind;
    const char* refusal;  // a part of the message; null: accepted
  } cases[] = {
      {script, slider, "Default Name", "", 0, 0, kSliderKind, "already used"},
      {script, SliderCallText("s", "1", "Default", "0", "2"), "Default", "", 0, 0, kSliderKind, nullptr},
      {script, SliderCallText("s", "1", "Name 2", "0", "2"), "Name 2", "", 0, 0, kSliderKind, nullptr},
      {script, ColorCallText("c", {1, 2, 3, 4}, "Default Name"), "Default Name", "", 0, 0, kColorKind, nullptr},
      {script, SliderCallText("s", "1", "X", "0", "2"), "X", "s", int(script.find("0.5")), int(script.find("0.5")) + 3,
       kSliderKind, nullptr},
      // The selection is half of a string literal: the variable cannot stand for it.
      {script, SliderCallText("s", "1", "X", "0", "2"), "X", "s", int(script.find("\"text")),
       int(script.find("\"text")) + 3, kSliderKind, "no longer compile"},
      {"x = = 1\n", SliderCallText("s", "1", "X", "0", "2"), "X", "", 0, 0, kSliderKind, nullptr},
  };
  for (const auto& c : cases) {
    const std::string message = CheckControlInsertion(c.text, c.from, c.to, c.variable, c.call, c.kind, c.label);
    if (!c.refusal)
      EXPECT_EQ(message, "") << c.call;
    else
      EXPECT_NE(message.find(c.refusal), std::string::npos) << c.call << " gave: " << message;
  }
}

// Typing is no insertion: its undo leaves the preview to the next re-run.
TEST_F(ScriptInsertion, UndoOfTypedTextDoesNotRunTheLayer) {
  TRefreshLog log;
  mEditor.SetView(&log);
  mEditor.Record<AddScriptTextAction>(0, 0, "-- note\n");
  mEditor.GetHistory().Undo();
  mEditor.GetHistory().Redo();
  EXPECT_TRUE(log.log.empty());
  mEditor.SetView(nullptr);
}

}  // namespace
