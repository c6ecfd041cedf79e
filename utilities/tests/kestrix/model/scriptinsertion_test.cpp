// A new control call put into the selected layer's script, through the editor's model.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "controlinsertion.h"
#include "editor.h"
#include "scriptinsertion.h"

namespace {

namespace fs = std::filesystem;

class ScriptInsertion : public ::testing::Test {
 protected:
  void SetUp() override {
    mPath = fs::temp_directory_path() / ("kestrix_insert_" + std::to_string(getpid()) + ".lua");
    std::ofstream(mPath, std::ios::binary) << mScript;
    ASSERT_EQ(mEditor.GetLayers().LoadLayer(mPath.string(), false), TLayerList::kLoadedEffect);
  }
  void TearDown() override { fs::remove(mPath); }

  const std::string mScript =
      "SetNumParticles(10)\npScale:Init(Value(0.5))\nfunction Update(s) CreateParticles(1) end\n";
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

}  // namespace
