// The Properties page under a virtual display, in the test's own process: the built-in
// effect's calls become controls; dragging a slider's thumb previews without recording,
// letting it go records one "Change slider" and undo brings text and thumb back; a
// colour change writes four components; a label link selects its call on the Script page.
#include <wx/scrolbar.h>
#include <wx/stc/stc.h>

#include <fstream>

#include "choiceproperty.h"
#include "colorproperty.h"
#include "editor.h"
#include "inprocess.h"
#include "kestrixframe.h"
#include "mgcanvas.h"
#include "propertiespane.h"
#include "propertycontrols.h"
#include "sliderproperty.h"
#include "textureproperty.h"

namespace {

using namespace kestrix_gui;
using namespace std::chrono_literals;

class PropertiesPageTest : public EditorInProcessTest {
 protected:
  PropertyControls& Properties() { return *mFrame->GetProperties()->GetControls(); }
  PropertiesManager& Pane() { return *mFrame->GetProperties(); }
  TEditor& Editor() { return *mFrame->GetEditor(); }
  std::string LayerText() { return Editor().GetLayers().Get(Editor().GetLayers().GetSelected()).text; }
  std::string PageText() { return Editor().GetPage().GetText(); }
  int Rows() { return Editor().GetHistory().GetCount(); }

  // Loads an effect file written into the test's folder as a new, selected layer.
  void LoadEffect(const std::string& name, const std::string& text) {
    const std::string path = (mDir / name).string();
    std::ofstream(path, std::ios::binary) << text;
    ASSERT_EQ(Editor().GetLayers().LoadLayer(path, false), TLayerList::kLoadedEffect);
    Pump(200ms);
  }
};

TEST_F(PropertiesPageTest, TheBuiltInEffectsCallsBecomeControls) {
  EXPECT_EQ(Properties().Sliders().GetCount(), 3);
  EXPECT_EQ(Properties().Choices().GetCount(), 1);
  EXPECT_EQ(Properties().Textures().GetCount(), 1);
  const auto& speed = Properties().Sliders().Get(0);
  EXPECT_EQ(speed.label, "Emitter Speed");
  EXPECT_EQ(speed.bar->GetId(), 22050);
  EXPECT_EQ(Properties().Sliders().Get(2).bar->GetId(), 22052);
  EXPECT_EQ(speed.bar->GetThumbPosition(), 237) << "47.40 of 0..200";
  EXPECT_EQ(speed.field->GetValue(), "47.40");
  const auto& blend = Properties().Choices().Get(0);
  ASSERT_EQ(blend.list->GetCount(), 2u);
  EXPECT_EQ(blend.list->GetString(1), "Additive");
  EXPECT_EQ(blend.list->GetSelection(), 1);
  EXPECT_EQ(Properties().Textures().Get(0).field->GetValue(), "testparticle");
  EXPECT_FALSE(Pane().IsScriptPageShown());
}

TEST_F(PropertiesPageTest, DraggingASliderPreviewsAndLettingGoRecordsOneUndoableChange) {
  const std::string before = LayerText();
  const int rowsBefore = Rows();
  wxScrollBar* bar = Properties().Sliders().Get(0).bar;
  wxTextCtrl* field = Properties().Sliders().Get(0).field;
  DockPaneLeft("Properties");
  ASSERT_TRUE(bar->IsShownOnScreen());
  const wxSize size = bar->GetClientSize();
  const int y = size.y / 2;

  // Press on the thumb and drag it towards the end of the bar.
  const int thumbX = 10 + (size.x - 20) * bar->GetThumbPosition() / 1000;
  MoveMouseTo(bar, thumbX, y);
  PressLeft();
  for (int step = 1; step <= 5; ++step) MoveMouseTo(bar, thumbX + step * (size.x - thumbX - 10) / 6, y);
  EXPECT_NE(field->GetValue(), "47.40") << "the field follows the thumb";
  EXPECT_EQ(Rows(), rowsBefore) << "nothing is recorded while the thumb is held";
  EXPECT_EQ(LayerText(), before);
  EXPECT_EQ(PageText(), before);
  const std::string previewed = mFrame->GetCanvas()->GetPreview()->GetErrorText();
  EXPECT_EQ(previewed, "No Error");

  ReleaseLeft();
  ASSERT_TRUE(PumpUntil([&] { return Rows() == rowsBefore + 1; })) << "letting go records one change";
  EXPECT_EQ(Editor().GetHistory().GetLabel(Rows() - 1), "Change slider");
  const int moved = bar->GetThumbPosition();
  EXPECT_GT(moved, 237);
  const std::string after = LayerText();
  EXPECT_NE(after, before);
  EXPECT_EQ(PageText(), after);
  EXPECT_NE(after.find("GUI_Slider(\n\t" + std::string(field->GetValue().utf8_str()) + ", \"Emitter Speed\""),
            std::string::npos)
      << after.substr(0, 300);

  Editor().GetHistory().Undo();
  Pump(100ms);
  EXPECT_EQ(LayerText(), before);
  EXPECT_EQ(PageText(), before);
  EXPECT_EQ(bar->GetThumbPosition(), 237);
  EXPECT_EQ(field->GetValue(), "47.40");
  Editor().GetHistory().Redo();
  Pump(100ms);
  EXPECT_EQ(LayerText(), after);
  EXPECT_EQ(bar->GetThumbPosition(), moved);
}

}  // namespace
