// A value typed into a slider's, an alpha or a texture field is never dropped: leaving the
// field, or a command started by a key (save, re-run, quit) or a click (another layer),
// applies it first, as Enter does, with one History row; the field then shows what the
// script holds. Simulated keys and clicks under the virtual display, the frame in this
// process.
#include <wx/checklst.h>
#include <wx/listbox.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "colorproperty.h"
#include "editor.h"
#include "guiharness.h"
#include "inprocess.h"
#include "kestrixframe.h"
#include "layerspane.h"
#include "outputpane.h"
#include "propertiespane.h"
#include "propertycontrols.h"
#include "scripttext.h"
#include "sliderproperty.h"
#include "textureproperty.h"

namespace {

using namespace kestrix_gui;
using namespace std::chrono_literals;

const char kEffect[] =
    "gRate = GUI_Slider(50, \"Rate\", 0, 100);\n"
    "gTint = GUI_ColorPick(\n\t10,20,30,40,\n\t\"Tint\");\n"
    "gTex = GUI_PickTexture(\"spark\", \"Texture\");\n"
    "GUI_Doc(\"Notes\", \"Notes\");\n"
    "SetNumParticles(5)\npPosition:Init(dLocus)\nfunction Update(s) CreateParticles(s) end\n";

// The typed fields of the effect, what is typed into each, and what the script then holds.
enum class TField { kSlider, kAlpha, kTexture };
struct TTyping {
  TField field;
  const char* typed;
  const char* written;  // in the script
  const char* shown;    // in the field afterwards
  const char* label;    // of the History row
};
const TTyping kTypings[] = {
    {TField::kSlider, "66", "GUI_Slider(\n\t66.00, \"Rate\", 0, 100);", "66.00", "Change slider"},
    {TField::kAlpha, "70", "GUI_ColorPick(\n\t10,20,30,70,\n\t\"Tint\");", "70", "Change alpha slider"},
    {TField::kTexture, "ring", "GUI_PickTexture(\"ring\", \"Texture\");", "ring", "Change texture picker"},
};

class TypedValueTest : public EditorInProcessTest {
 protected:
  PropertyControls& Properties() { return *mFrame->GetProperties()->GetControls(); }
  TEditor& Editor() { return *mFrame->GetEditor(); }
  TLayerList& Layers() { return Editor().GetLayers(); }
  std::string LayerText(int index) { return Layers().Get(index).text; }
  int Rows() { return Editor().GetHistory().GetCount(); }
  wxListBox& Output() { return *mFrame->GetOutput()->GetList(); }
  std::string LastOutput() { return Output().IsEmpty() ? "" : FromWx(Output().GetString(Output().GetCount() - 1)); }

  // Loads the effect from a file of the test's folder as a new, selected layer; its index.
  int LoadEffect(const std::string& name, const std::string& text) {
    const std::string path = (mDir / name).string();
    std::ofstream(path, std::ios::binary) << text;
    EXPECT_EQ(Layers().LoadLayer(path, false), TLayerList::kLoadedEffect);
    PumpTicks();
    return Layers().GetSelected();
  }
  int LoadTheEffect() {
    const int layer = LoadEffect("typed.lua", kEffect);
    DockPaneLeft("Properties");
    Editor().GetHistory().Clear();
    return layer;
  }
  wxTextCtrl* Field(TField field) {
    switch (field) {
      case TField::kSlider: return Properties().Sliders().Get(0).field;
      case TField::kAlpha: return Properties().Colors().Get(0).alphaField;
      case TField::kTexture: return Properties().Textures().Get(0).field;
    }
    return nullptr;
  }
  wxTextCtrl* DocBox() {
    for (wxWindow* child : mFrame->GetProperties()->GetControlWindow()->GetChildren())
      if (child->GetId() == 22251 && dynamic_cast<wxTextCtrl*>(child)) return static_cast<wxTextCtrl*>(child);
    return nullptr;
  }
  void Click(wxWindow* window) { ClickAt(window, window->GetClientSize().x / 2, window->GetClientSize().y / 2); }
  // Types as a user does: a click into the field, all of it selected, the text; no key after.
  void TypeInto(wxTextCtrl* field, const std::string& text) {
    Click(field);
    PressKey("ctrl+a");
    Xdotool("type '" + text + "'");
    ASSERT_TRUE(PumpUntil([&] { return field->GetValue() == ToWx(text); })) << "typed " << text;
  }
  // A click on the Layers pane's row of the layer.
  void ClickLayerRow(int layer) {
    wxCheckListBox* list = mFrame->GetLayersPane()->GetList();
    for (int y = 1; y < list->GetClientSize().y; ++y)
      if (list->HitTest(wxPoint(list->GetClientSize().x / 2, y)) == layer) {
        ClickAt(list, list->GetClientSize().x / 2, y + 4);
        return;
      }
    ADD_FAILURE() << "no row of layer " << layer << " in sight";
  }
};

// The roads by which a typed value could be dropped.
enum class TRoad { kSaveKey, kClickElsewhereThenSave, kOtherLayerAndBack, kExitKey, kRerunKey };

class TypedValueRoadTest : public TypedValueTest, public ::testing::WithParamInterface<TRoad> {};

TEST_P(TypedValueRoadTest, TheTypedValueIsAppliedOnceAndNeverDropped) {
  const int layer = LoadTheEffect();
  const std::filesystem::path path = Layers().Get(layer).path;
  int other = -1;
  if (GetParam() == TRoad::kOtherLayerAndBack) {
    other = LoadEffect("other.lua", "gSize = GUI_Slider(1, \"Size\", 0, 10);\n");
    Layers().SelectLayer(layer);
    PumpTicks();
    Editor().GetHistory().Clear();
  }
  for (const TTyping& t : kTypings) {
    SCOPED_TRACE(t.typed);
    const int rows = Rows();
    ASSERT_NO_FATAL_FAILURE(TypeInto(Field(t.field), t.typed));
    ASSERT_EQ(LayerText(layer).find(t.written), std::string::npos) << "nothing is applied while the user types";
    switch (GetParam()) {
      case TRoad::kSaveKey:
      case TRoad::kClickElsewhereThenSave:
        if (GetParam() == TRoad::kClickElsewhereThenSave) {
          Click(DocBox());
          EXPECT_TRUE(PumpUntil([&] { return LayerText(layer).find(t.written) != std::string::npos; }))
              << "leaving the field applies it";
        }
        PressKey("ctrl+s");
        ASSERT_TRUE(PumpUntil([&] { return ReadFile(path).find(t.written) != std::string::npos; }))
            << "the file holds the typed value:\n" << ReadFile(path);
        EXPECT_EQ(LastOutput(), "Saved file [" + path.string() + "]");
        break;
      case TRoad::kOtherLayerAndBack:
        ClickLayerRow(other);
        ASSERT_TRUE(PumpUntil([&] { return Layers().GetSelected() == other; })) << "the other layer is selected";
        ClickLayerRow(layer);
        ASSERT_TRUE(PumpUntil([&] { return Layers().GetSelected() == layer; })) << "this layer is selected again";
        PumpTicks();
        break;
      case TRoad::kExitKey: {
        MessageBoxCloser box;  // its OK is no Yes or No: the quit is cancelled
        const wxWindow* frame = mFrame;
        Xdotool("key alt+x");
        const bool asked = PumpUntil([&] { return box.Closed() || !wxTopLevelWindows.Find(frame); });
        if (!wxTopLevelWindows.Find(frame)) mFrame = nullptr;
        ASSERT_TRUE(mFrame) << "the editor quit without a question";
        ASSERT_TRUE(asked) << "Alt+X asks about the modified layer";
        PumpTicks();
        EXPECT_EQ(box.Title(), "Save changes?");
        EXPECT_TRUE(Layers().Get(layer).IsModified());
        break;
      }
      case TRoad::kRerunKey:
        PressKey("F5");
        PumpTicks();
        break;
    }
    EXPECT_NE(LayerText(layer).find(t.written), std::string::npos) << LayerText(layer);
    EXPECT_EQ(Field(t.field)->GetValue(), t.shown) << "the field shows what the script holds";
    ASSERT_EQ(Rows(), rows + 1) << "one row for the typed value";
    EXPECT_EQ(Editor().GetHistory().GetLabel(rows), t.label);
  }
}

std::string RoadName(const ::testing::TestParamInfo<TRoad>& info) {
  static const char* const names[] = {"SaveKey", "ClickElsewhereThenSave", "OtherLayerAndBack", "ExitKey", "RerunKey"};
  return names[int(info.param)];
}

INSTANTIATE_TEST_SUITE_P(Roads, TypedValueRoadTest,
                         ::testing::Values(TRoad::kSaveKey, TRoad::kClickElsewhereThenSave, TRoad::kOtherLayerAndBack,
                                           TRoad::kExitKey, TRoad::kRerunKey),
                         RoadName);

// Enter, Tab, an unchanged field, and texts the script does not take: leaving the field
// adds no second row, records nothing for a text the user did not change, and leaves the
// field showing what the script holds.
TEST_F(TypedValueTest, LeavingAFieldRecordsOnlyWhatEnterDidNotAndShowsTheScriptsValue) {
  const int layer = LoadTheEffect();
  const struct {
    TField field;
    const char* typed;  // null: the field is clicked and left as it is
    const char* key;    // after typing; null: none, the field is left
    int rows;           // recorded in all
    const char* shown;  // after leaving
    const char* told;   // the Output pane's last line, when the script refused the text
  } cases[] = {
      {TField::kSlider, nullptr, nullptr, 0, "50.00", nullptr},
      {TField::kTexture, nullptr, nullptr, 0, "spark", nullptr},
      {TField::kSlider, "20", "Return", 1, "20.00", nullptr},
      {TField::kAlpha, "90", "Tab", 1, "90", nullptr},
      {TField::kTexture, "flare", "Return", 1, "flare", nullptr},
      {TField::kSlider, "abc", nullptr, 0, "20.00", "\"abc\" is not a number"},
      {TField::kTexture, "ri\"ng", nullptr, 0, "flare", "cannot be written into the script"},
      {TField::kTexture, "ri\"ng", "Return", 0, "flare", "cannot be written into the script"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.typed ? c.typed : "(nothing)") + " " + (c.key ? c.key : "(left)"));
    const int rows = Rows();
    const std::string before = LayerText(layer);
    if (c.typed) {
      ASSERT_NO_FATAL_FAILURE(TypeInto(Field(c.field), c.typed));
    } else {
      Click(Field(c.field));
    }
    const unsigned lines = Output().GetCount();
    if (c.key) PressKey(c.key);
    Click(DocBox());
    PumpTicks();
    EXPECT_EQ(Rows(), rows + c.rows);
    if (c.rows == 0) {
      EXPECT_EQ(LayerText(layer), before);
    }
    EXPECT_EQ(Field(c.field)->GetValue(), c.shown);
    if (c.told) {
      EXPECT_EQ(Output().GetCount(), lines + 1) << "the refusal is told once";
      EXPECT_NE(LastOutput().find(c.told), std::string::npos) << LastOutput();
    }
    // Nothing is left to apply: a command records nothing more.
    PressKey("ctrl+s");
    PumpTicks();
    EXPECT_EQ(Rows(), rows + c.rows) << "saving applies nothing again";
  }
}

}  // namespace
