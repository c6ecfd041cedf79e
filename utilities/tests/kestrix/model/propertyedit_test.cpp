// Property edits through the editor's model, without windows: a dragged slider runs in
// the preview and records nothing, a finished change records one undoable action whose
// undo gives back text and control, a control whose call is gone changes nothing and
// says so once, and names or values that cannot be written are refused.
#include <gtest/gtest.h>
#include <unistd.h>

#include <clocale>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "editor.h"
#include "propertyedit.h"
#include "testfolder.h"

namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

// Indented with spaces, as a user may write a script.
const char* const kSliderEffect =
    "gSpeed = GUI_Slider(\n   2.50,\n   \"Speed\",\n   0,10);\n\n"
    "gTint = GUI_ColorPick(\n   255,128,0,200,\n   \"Tint\");\n"
    "gBlend = GUI_Select(\n   kBlendAdditiveAlpha,\n   \"Blend\",\n   {\n"
    "      { description=\"Normal\", value=kBlendNormal},\n"
    "      { description=\"Additive\", value=kBlendAdditiveAlpha},\n"
    "      { description=\"Broken\", value=}\n   }\n);\n\n"
    "gTexture = GUI_PickTexture(\"spark\",\"Texture\");\n\n"
    "SetNumParticles(5)\npPosition:Init(dLocus)\nfunction Update(s) CreateParticles(s) end\n";

// What the windows would be told about the controls.
class TControlLog : public TEditorView {
 public:
  // The value is logged in hundredths, cut to an integer, so that rows compare as plain text.
  // Control 0 at position 999 with value 9.99 gives "slider 0 999 999". Position and value are
  // separate numbers: over a range of 0 to 100, a value of 50 stands at position 500 and is logged
  // as "slider 1 500 5000".
  void SetSliderControl(int control, int position, float value) override {
    log.push_back("slider " + std::to_string(control) + " " + std::to_string(position) + " " + std::to_string(int(value * 100)));
  }
  void SetAlphaControl(int control, int alpha) override { log.push_back("alpha " + std::to_string(control) + " " + std::to_string(alpha)); }
  void SetTextureControl(int control, const std::string& name) override { log.push_back("texture " + std::to_string(control) + " " + name); }
  void SetColorControl(int control, int r, int g, int b, int a) override {
    log.push_back("color " + std::to_string(control) + " " + std::to_string(r) + "," + std::to_string(g) + "," +
                  std::to_string(b) + "," + std::to_string(a));
  }
  void SetChoiceControl(int control, int row) override { log.push_back("choice " + std::to_string(control) + " " + std::to_string(row)); }
  Lines log;
};

// Loads the effect that Script() returns from a real file into an editor with a preview, a text
// page and a logging view. The tests then compare three places: the layer's text, the copy the
// preview runs, and what the controls were told. Subclasses replace the script alone; SetUp runs
// after construction, so their override is the one called.
class PropertyEditTest : public ::testing::Test {
 protected:
  void SetUp() override {
    mDir = MakeTestFolder();
    // The writer's lambda captures nothing and finds this test's lines through the static pointer,
    // so the pointer has to be set before the writer is installed.
    sOutput = &mOutput;
    // Installed before the layer is loaded, so messages from building the controls are caught too;
    // UnboundedSliderTest counts them.
    SetOutputWriter([](const std::string& text) { sOutput->push_back(text); });
    mEditor.SetView(&mView);
    const std::string path = (mDir / "effect.lua").string();
    // The stream is a temporary: it is flushed and closed at the end of this statement, before
    // LoadLayer reads the file.
    std::ofstream(path, std::ios::binary) << Script();
    ASSERT_EQ(mEditor.GetLayers().LoadLayer(path, false), TLayerList::kLoadedEffect);
    // Loading may leave rows in the history; clearing them lets the tests count their own edits
    // from zero.
    mEditor.GetHistory().Clear();
    mOriginal = Text();
    // A known caret position away from the start, which the undo test needs to see the caret move
    // from 10 to 9.
    mEditor.GetPage().GotoPos(10);
  }
  virtual const char* Script() const { return kSliderEffect; }
  void TearDown() override {
    // The writer goes first: sOutput points into this fixture, which is destroyed right after
    // TearDown, and a later message must not reach it.
    SetOutputWriter(nullptr);
    fs::remove_all(mDir);
  }
  // The recorded script of the layer. A drag leaves it alone and a finished change rewrites it.
  std::string Text() { return mEditor.GetLayers().Get(0).text; }
  int Rows() { return mEditor.GetHistory().GetCount(); }
  // The script the preview's system was built from. During a drag it differs from Text(), which is
  // how the tests tell a trial run from a recorded edit.
  std::string Spec() { return mPreview.GetSystem(0)->GetSpec().CStr(); }

  static Lines* sOutput;
  fs::path mDir;
  Lines mOutput;
  TControlLog mView;
  // Declaration order matters from here on: the editor is given pointers to the preview and the
  // page, and the property edit refers to the editor, so each is built after what it uses and
  // destroyed before it.
  TAnimWindow mPreview{800, 600};
  TTextPage mPage;
  TEditor mEditor{&mPreview, &mPage};
  TPropertyEdit mEdit{mEditor};
  std::string mOriginal;
};
Lines* PropertyEditTest::sOutput = nullptr;

TEST_F(PropertyEditTest, ADraggedSliderRunsInThePreviewAndRecordsNothing) {
  float value = 0;
  int snap = 0;
  // Positions run from 0 to 1000 over the slider's range, so 750 of 0..10 is 7.50. That is near no
  // snapping point, and snap comes back as -1.
  ASSERT_TRUE(mEdit.TrackSlider("Speed", 750, &value, &snap));
  EXPECT_FLOAT_EQ(value, 7.5f);
  EXPECT_EQ(snap, -1);
  EXPECT_EQ(Rows(), 0);
  EXPECT_EQ(Text(), mOriginal);
  EXPECT_EQ(mPage.GetText(), mOriginal);
  // Only the first argument and the white space before it are rewritten, as a new line, a tab and
  // two decimals; the label keeps the user's three spaces.
  EXPECT_NE(Spec().find("GUI_Slider(\n\t7.50,\n   \"Speed\""), std::string::npos) << "the preview runs the rewritten copy";
  EXPECT_TRUE(mEditor.IsRecording()) << "recording is on again after the preview run";
  ASSERT_TRUE(mEdit.TrackSlider("Speed", 10, &value, &snap));
  EXPECT_EQ(snap, 0) << "0.10 is within 2 % of the range of 0";
}

TEST_F(PropertyEditTest, AFinishedSliderRecordsOneChangeWhoseUndoGivesTextAndThumbBack) {
  // Position 999 of 0..10 is 9.99. The page, the layer's text and the control must all follow the
  // one recorded row.
  ASSERT_TRUE(mEdit.FinishSlider(0, "Speed", 999));
  ASSERT_EQ(Rows(), 1);
  EXPECT_EQ(mEditor.GetHistory().GetLabel(0), "Change slider");
  EXPECT_NE(Text().find("GUI_Slider(\n\t9.99,\n   \"Speed\",\n   0,10);"), std::string::npos);
  EXPECT_EQ(mPage.GetText(), Text());
  EXPECT_EQ(mView.log, Lines{"slider 0 999 999"});
  mEditor.GetHistory().Undo();
  EXPECT_EQ(Text(), mOriginal);
  EXPECT_EQ(mPage.GetText(), mOriginal);
  // The old position comes from the old value: 2.50 of 0..10.
  EXPECT_EQ(mView.log.back(), "slider 0 250 250");
  EXPECT_EQ(mPage.GetCurrentPos(), 9) << "undo puts the caret one byte back";
}

TEST_F(PropertyEditTest, ATypedSliderValueIsWrittenAsTypedAndTheThumbAsFarAsTheBarGoes) {
  float value = 0;
  int position = 0;
  // 20 lies beyond the range of 0..10 and is still accepted. Its position comes out as 2000, twice
  // the bar's length, so the caller gives RecordSlider the position the thumb can really take,
  // here 999.
  ASSERT_TRUE(mEdit.ReadTypedSlider("Speed", "20", &value, &position));
  EXPECT_FLOAT_EQ(value, 20);
  EXPECT_EQ(position, 2000);
  ASSERT_TRUE(mEdit.RecordSlider(0, "Speed", value, 999));
  EXPECT_NE(Text().find("GUI_Slider(\n\t20.00,"), std::string::npos);
  // A decimal comma is the decimal point; text that is no number is refused and said.
  ASSERT_TRUE(mEdit.ReadTypedSlider("Speed", "2,5", &value, &position));
  EXPECT_FLOAT_EQ(value, 2.5f);
  EXPECT_EQ(position, 250);
  // Reading "2,5" above wrote nothing, so the call still holds 20, and that value with its
  // position 2000 is handed back for the refused text.
  mOutput.clear();
  EXPECT_FALSE(mEdit.ReadTypedSlider("Speed", "abc", &value, &position));
  EXPECT_FLOAT_EQ(value, 20) << "the call's own value";
  EXPECT_EQ(position, 2000);
  EXPECT_EQ(mOutput, Lines{"\"abc\" is not a number: the slider \"Speed\" keeps its value."});
}

// Two sliders added with the same label: each control edits its own call.
class SameLabelEditTest : public PropertyEditTest {
 protected:
  // Both ranges are 0..100, so a position is ten times the value: 300 stands for 30.00. The
  // different first values, 1.00 and 2.00, show which call was touched.
  const char* Script() const override {
    return "gA = GUI_Slider(\n   1.00,\n   \"Default Name\",\n   0,100);\n"
           "gB = GUI_Slider(\n   2.00,\n   \"Default Name\",\n   0,100);\n"
           "SetNumParticles(5)\npPosition:Init(dLocus)\nfunction Update(s) CreateParticles(s) end\n";
  }
};

TEST_F(SameLabelEditTest, TheSecondControlRewritesTheSecondCallInPreviewRecordAndUndo) {
  // The index counts from zero among the calls with this label, so 1 names the second call.
  const TCallRef second{"Default Name", 1};
  float value = 0;
  int snap = 0;
  ASSERT_TRUE(mEdit.TrackSlider(second, 300, &value, &snap));
  EXPECT_NE(Spec().find("gA = GUI_Slider(\n   1.00,"), std::string::npos) << Spec();
  EXPECT_NE(Spec().find("gB = GUI_Slider(\n\t30.00,"), std::string::npos) << Spec();
  ASSERT_TRUE(mEdit.RecordSlider(1, second, 50, 500));
  EXPECT_NE(Text().find("gA = GUI_Slider(\n   1.00,"), std::string::npos) << Text();
  EXPECT_NE(Text().find("gB = GUI_Slider(\n\t50.00,"), std::string::npos) << Text();
  EXPECT_EQ(mView.log.back(), "slider 1 500 5000");
  mEditor.GetHistory().Undo();
  EXPECT_EQ(Text(), mOriginal);
  // The old value 2.00 of 0..100 is position 20, and 200 in the log's hundredths.
  EXPECT_EQ(mView.log.back(), "slider 1 20 200") << "the second control's old value";
  mEditor.GetHistory().Redo();
  EXPECT_NE(Text().find("gB = GUI_Slider(\n\t50.00,"), std::string::npos) << Text();
  // Now the first call is edited, after the second one has changed: position 100 gives 10.00, and
  // the second call must keep its 50.00.
  ASSERT_TRUE(mEdit.FinishSlider(0, TCallRef{"Default Name", 0}, 100));
  EXPECT_NE(Text().find("gA = GUI_Slider(\n\t10.00,"), std::string::npos) << Text();
  EXPECT_NE(Text().find("gB = GUI_Slider(\n\t50.00,"), std::string::npos) << Text();
}

// The loader skips a first line starting with "#": a call written there is no call.
class HashLineEditTest : public PropertyEditTest {
 protected:
  // The first line carries a complete call with the same label and the value 1. If the search
  // counted it, the edit would land in a line that never runs and the effect would not change.
  const char* Script() const override {
    return "#!effect gSpeed = GUI_Slider(1, \"Speed\", 0, 10)\n"
           "gSpeed = GUI_Slider(\n   2.50,\n   \"Speed\",\n   0,10);\n"
           "SetNumParticles(5)\npPosition:Init(dLocus)\nfunction Update(s) CreateParticles(s) end\n";
  }
};

TEST_F(HashLineEditTest, TheSliderRewritesItsCallNotTheFirstLineTheLoaderSkips) {
  float value = 0;
  int snap = 0;
  ASSERT_TRUE(mEdit.TrackSlider("Speed", 750, &value, &snap));
  EXPECT_NE(Spec().find("gSpeed = GUI_Slider(\n\t7.50,"), std::string::npos) << "the preview runs the rewritten copy";
  ASSERT_TRUE(mEdit.FinishSlider(0, "Speed", 999));
  EXPECT_EQ(Text().substr(0, Text().find('\n')), "#!effect gSpeed = GUI_Slider(1, \"Speed\", 0, 10)");
  EXPECT_NE(Text().find("gSpeed = GUI_Slider(\n\t9.99,\n   \"Speed\",\n   0,10);"), std::string::npos) << Text();
}

// A control's label standing as text in an earlier call of its kind: in a value, in a
// row's description, in a bound. Each control edits the call whose label argument it is.
class LabelInEarlierCallTest : public PropertyEditTest {
 protected:
  // Each pair puts the decoy first: gX has the value 5 before the slider labelled "5", gMode has a
  // row "Glow" before the choice of that label, and gSmoke has the texture "Fire" before the
  // picker "Fire". A plain search for the label text would stop at the wrong call.
  const char* Script() const override {
    return "gX = GUI_Slider(5, \"Speed\", 0, 10);\n"
           "gY = GUI_Slider(1, \"5\", 0, 10);\n"
           "gMode = GUI_Select(1, \"Mode\", {{description=\"Glow\", value=1}, {description=\"Flat\", value=2}});\n"
           "gGlow = GUI_Select(0, \"Glow\", {{description=\"Off\", value=0}, {description=\"On\", value=1}});\n"
           "gSmoke = GUI_PickTexture(\"Fire\", \"Smoke\");\n"
           "gFire = GUI_PickTexture(\"spark\", \"Fire\");\n"
           "SetNumParticles(5)\npPosition:Init(dLocus)\nfunction Update(s) CreateParticles(s) end\n";
  }
  // The line of the text that starts with start.
  std::string Line(const std::string& start) {
    // Finds the first occurrence anywhere, which is enough because each variable name stands once
    // in this script. A missing name gives an empty string, so the comparison fails instead of
    // substr throwing.
    const size_t at = Text().find(start);
    return at == std::string::npos ? "" : Text().substr(at, Text().find('\n', at) - at);
  }
};

TEST_F(LabelInEarlierCallTest, EachControlEditsTheCallWhoseLabelArgumentItIs) {
  mOutput.clear();
  ASSERT_TRUE(mEdit.RecordSlider(1, "5", 3, 300));
  EXPECT_EQ(Line("gX"), "gX = GUI_Slider(5, \"Speed\", 0, 10);");
  // The rewritten value begins on a new line, so the line that starts with gY now ends at the
  // bracket; the next check looks at the whole call.
  EXPECT_EQ(Line("gY"), "gY = GUI_Slider(");
  EXPECT_NE(Text().find("gY = GUI_Slider(\n\t3.00, \"5\", 0, 10);"), std::string::npos) << Text();

  // Row 1 is "On" with the value 1, so the text 0 in gGlow becomes 1.
  ASSERT_TRUE(mEdit.RecordChoice(1, "Glow", 1));
  EXPECT_EQ(Line("gMode"), "gMode = GUI_Select(1, \"Mode\", {{description=\"Glow\", value=1}, {description=\"Flat\", value=2}});");
  EXPECT_NE(Text().find("gGlow = GUI_Select(\n\t1, \"Glow\""), std::string::npos) << Text();

  ASSERT_TRUE(mEdit.RecordTexture(1, "Fire", "spark", "ember"));
  EXPECT_EQ(Line("gSmoke"), "gSmoke = GUI_PickTexture(\"Fire\", \"Smoke\");");
  // Unlike a slider or a choice, a texture name is replaced in place and the call stays on its
  // line.
  EXPECT_EQ(Line("gFire"), "gFire = GUI_PickTexture(\"ember\", \"Fire\");");

  // The label link selects the control's own call.
  size_t from = 0, to = 0;
  ASSERT_TRUE(mEdit.FindCallRange(kSliderKind, "5", &from, &to));
  EXPECT_EQ(from, Text().find("GUI_Slider(\n\t3.00"));
  ASSERT_TRUE(mEdit.FindCallRange(kChoiceKind, "Glow", &from, &to));
  EXPECT_EQ(from, Text().find("GUI_Select(\n\t1, \"Glow\""));
  // The load's own line was cleared at the start, so an empty log means that none of these edits
  // complained.
  EXPECT_EQ(mOutput, Lines{});
}

// Numbers a slider's 32-bit bar cannot map: the build says so once, and the control
// writes nothing (neither a drag nor a typed value).
class UnboundedSliderTest : public PropertyEditTest {
 protected:
  // 1e999 overflows to infinity. Both bounds of gWide fit a 32-bit float, but the distance between
  // them, 6e38, does not.
  const char* Script() const override {
    return "gFar = GUI_Slider(5, \"Far\", 0, 1e999);\n"
           "gWide = GUI_Slider(5, \"Wide\", -3e38, 3e38);\n"
           "SetNumParticles(5)\npPosition:Init(dLocus)\nfunction Update(s) CreateParticles(s) end\n";
  }
};

TEST_F(UnboundedSliderTest, IsReportedWhenBuiltAndNeverWritten) {
  ASSERT_EQ(mOutput.size(), 2u + 1u) << "two sliders reported as the layer was selected, and its line";
  EXPECT_NE(mOutput[0].find("The slider \"Far\" has a value or range that is not a finite number a slider can hold "
                            "(value 5, range 0 to inf)"),
            std::string::npos)
      << mOutput[0];
  EXPECT_NE(mOutput[1].find("The slider \"Wide\""), std::string::npos) << mOutput[1];
  for (const char* label : {"Far", "Wide"}) {
    mOutput.clear();
    float value = 0;
    int snap = 0, position = 0;
    // Each of the four calls is refused with one line of output, hence the count of 4, even where
    // the number passed in, such as the typed "3", is finite.
    EXPECT_FALSE(mEdit.TrackSlider(label, 500, &value, &snap)) << label;
    EXPECT_FALSE(mEdit.FinishSlider(0, label, 500)) << label;
    EXPECT_FALSE(mEdit.ReadTypedSlider(label, "3", &value, &position)) << label;
    EXPECT_FALSE(mEdit.RecordSlider(0, label, 3, 300)) << label;
    EXPECT_EQ(mOutput.size(), 4u) << label;
    EXPECT_EQ(Text(), mOriginal) << label;
    EXPECT_EQ(Rows(), 0) << label;
  }
}

TEST_F(PropertyEditTest, AControlWhoseCallIsGoneChangesNothingAndSaysSoOnce) {
  const struct {
    const char* name;
    std::function<bool(TPropertyEdit&)> edit;
  } cases[] = {
      {"slider", [](TPropertyEdit& e) { return e.FinishSlider(0, "Gone", 10); }},
      {"track", [](TPropertyEdit& e) { float v; int s; return e.TrackSlider("Gone", 10, &v, &s); }},
      {"colour", [](TPropertyEdit& e) { return e.RecordColor(0, "Gone", 1, 2, 3); }},
      {"alpha", [](TPropertyEdit& e) { return e.RecordAlpha(0, "Gone", 1, 1); }},
      {"texture", [](TPropertyEdit& e) { return e.RecordTexture(0, "Gone", "a", "b"); }},
      {"choice", [](TPropertyEdit& e) { return e.RecordChoice(0, "Gone", 0); }},
      {"link", [](TPropertyEdit& e) { size_t f, t; return e.FindCallRange(kDocKind, "Gone", &f, &t); }},
  };
  // The log is cleared for each case, so the count of one line belongs to that edit alone. No call
  // in the script is labelled "Gone", and a drag or a link must report that just as a recorded
  // edit does.
  for (const auto& c : cases) {
    mOutput.clear();
    EXPECT_FALSE(c.edit(mEdit)) << c.name;
    EXPECT_EQ(mOutput.size(), 1u) << c.name;
    EXPECT_EQ(Rows(), 0) << c.name;
    EXPECT_EQ(Text(), mOriginal) << c.name;
  }
}

TEST_F(PropertyEditTest, AColourChangeWritesFourComponentsKeepingTheCallsAlpha) {
  // The caller passes red, green and blue only; the fourth component, 200, is read from the call
  // and written back.
  ASSERT_TRUE(mEdit.RecordColor(0, "Tint", 0, 0, 255));
  EXPECT_EQ(mEditor.GetHistory().GetLabel(0), "Change color picker");
  EXPECT_NE(Text().find("GUI_ColorPick(\n   0,0,255,200,\n   \"Tint\");"), std::string::npos);
  EXPECT_EQ(mView.log.back(), "color 0 0,0,255,200");
  mEditor.GetHistory().Undo();
  EXPECT_EQ(mView.log.back(), "color 0 255,128,0,200");
  EXPECT_EQ(Text(), mOriginal);
}

TEST_F(PropertyEditTest, AlphaIsWrittenAsTypedAndTheBarsPositionIsRecorded) {
  ASSERT_TRUE(mEdit.TrackAlpha("Tint", 17));
  EXPECT_EQ(Rows(), 0);
  EXPECT_NE(Spec().find("255,128,0,17,"), std::string::npos);
  // Text and bar may differ: 300 goes into the script as typed while the control is told 255, the
  // position passed beside it. Undo takes the control back to 200, the alpha the call held before.
  ASSERT_TRUE(mEdit.RecordAlpha(0, "Tint", 300, 255));
  EXPECT_EQ(mEditor.GetHistory().GetLabel(0), "Change alpha slider");
  EXPECT_NE(Text().find("255,128,0,300,"), std::string::npos);
  EXPECT_EQ(mView.log.back(), "alpha 0 255");
  mEditor.GetHistory().Undo();
  EXPECT_EQ(mView.log.back(), "alpha 0 200");
}

TEST_F(PropertyEditTest, TextureNamesThatWouldBreakTheScriptAreRefused) {
  // A quote would end the Lua string early, a backslash would start an escape, and a raw line
  // break is not allowed inside a quoted string.
  for (const char* bad : {"a\"b", "a\\b", "line\nbreak"}) {
    mOutput.clear();
    EXPECT_FALSE(mEdit.RecordTexture(0, "Texture", "spark", bad)) << bad;
    EXPECT_EQ(mOutput.size(), 1u);
  }
  EXPECT_EQ(Rows(), 0);
  EXPECT_EQ(Text(), mOriginal);
  ASSERT_TRUE(mEdit.RecordTexture(0, "Texture", "???", "sparks/fire"));
  EXPECT_EQ(mEditor.GetHistory().GetLabel(0), "Change texture picker");
  EXPECT_NE(Text().find("GUI_PickTexture(\"sparks/fire\",\"Texture\");"), std::string::npos);
  EXPECT_EQ(mView.log.back(), "texture 0 sparks/fire");
  mEditor.GetHistory().Undo();
  EXPECT_EQ(mView.log.back(), "texture 0 ???");
}

TEST_F(PropertyEditTest, AChoiceWritesTheRowsValueTextAndRecordsOldAndNewRow) {
  // The script starts with kBlendAdditiveAlpha, which is row 1, so undo reports row 1 although the
  // caller passed only the new row.
  ASSERT_TRUE(mEdit.RecordChoice(0, "Blend", 0));
  EXPECT_EQ(mEditor.GetHistory().GetLabel(0), "Change texture picker") << "the history's name for choice changes";
  EXPECT_NE(Text().find("GUI_Select(\n\tkBlendNormal,\n   \"Blend\""), std::string::npos);
  EXPECT_EQ(mView.log.back(), "choice 0 0");
  mEditor.GetHistory().Undo();
  EXPECT_EQ(mView.log.back(), "choice 0 1");
  mOutput.clear();
  EXPECT_FALSE(mEdit.RecordChoice(0, "Blend", 2)) << "a row without a value text is not written";
  // The list has three rows, so 7 is past its end.
  EXPECT_FALSE(mEdit.RecordChoice(0, "Blend", 7));
  EXPECT_EQ(mOutput.size(), 2u);
  // The undone change still counts as a row, since it can be redone, and the two refusals added
  // none.
  EXPECT_EQ(Rows(), 1);
}

TEST_F(PropertyEditTest, TheCallRangeRunsFromTheNameToTheClosing) {
  size_t from = 0, to = 0;
  ASSERT_TRUE(mEdit.FindCallRange(kTextureKind, "Texture", &from, &to));
  // The end is exclusive and stands on the closing bracket, so the selected text stops just before
  // it.
  EXPECT_EQ(Text().substr(from, to - from), "GUI_PickTexture(\"spark\",\"Texture\"");
}

TEST_F(PropertyEditTest, ADecimalCommaLocaleStillWritesAPoint) {
  // Copied into a string because a later setlocale call may overwrite the text the returned
  // pointer refers to.
  const std::string old = std::setlocale(LC_ALL, nullptr);
  if (!std::setlocale(LC_ALL, "de_DE.UTF-8")) GTEST_SKIP() << "no de_DE.UTF-8 locale (scripts/setup makes it)";
  const bool finished = mEdit.FinishSlider(0, "Speed", 125);
  // Restored before any assertion: a failing ASSERT leaves the function at once, and the comma
  // locale would then stay on for the tests that follow in this process.
  std::setlocale(LC_ALL, old.c_str());
  ASSERT_TRUE(finished);
  // With a comma the call would read 1,25, which Lua takes as two arguments.
  EXPECT_NE(Text().find("GUI_Slider(\n\t1.25,"), std::string::npos);
}

}  // namespace
