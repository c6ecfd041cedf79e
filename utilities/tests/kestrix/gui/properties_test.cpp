// The Properties page under a virtual display, in the test's own process: the built-in
// effect's calls become controls; dragging a slider's thumb previews without recording,
// letting it go records one "Change slider" and undo brings text and thumb back; a
// colour change writes four components; a label link selects its call on the Script page;
// a paste the layer has no room for is refused and the page keeps its text.
#include <wx/scrolbar.h>
#include <wx/stc/stc.h>

#include <wx/config.h>
#include <wx/timer.h>
#include <wx/hyperlink.h>

#include <clocale>
#include <filesystem>
#include <fstream>
#include <thread>

#include "choiceproperty.h"
#include "colorproperty.h"
#include "countedclock.h"
#include "editor.h"
#include "enginefile.h"
#include "guiharness.h"
#include "inprocess.h"
#include "scripteditor.h"
#include "kestrixframe.h"
#include "mgcanvas.h"
#include "outputpane.h"
#include "propertiespane.h"
#include "propertycontrols.h"
#include "sliderproperty.h"
#include "imageselector.h"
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
    PumpTicks();
  }
  // Types into a field as a user does: a click, all selected, the text, then the key.
  void TypeInto(wxTextCtrl* field, const std::string& text, const std::string& key) {
    ClickAt(field, field->GetClientSize().x / 2, field->GetClientSize().y / 2);
    Xdotool("key ctrl+a");
    Xdotool("type " + text);
    Xdotool("key " + key);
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
  PumpTicks();
  EXPECT_EQ(LayerText(), before);
  EXPECT_EQ(PageText(), before);
  EXPECT_EQ(bar->GetThumbPosition(), 237);
  EXPECT_EQ(field->GetValue(), "47.40");
  Editor().GetHistory().Redo();
  PumpTicks();
  EXPECT_EQ(LayerText(), after);
  EXPECT_EQ(bar->GetThumbPosition(), moved);
}

TEST_F(PropertiesPageTest, ClickingALabelLinkSelectsItsCallOnTheScriptPage) {
  DockPaneLeft("Properties");
  wxHyperlinkCtrl* link = nullptr;
  for (wxWindow* child : Pane().GetControlWindow()->GetChildren())
    if (child->GetId() == 22051 && dynamic_cast<wxHyperlinkCtrl*>(child)) link = static_cast<wxHyperlinkCtrl*>(child);
  ASSERT_NE(link, nullptr) << "the second slider's label";
  EXPECT_EQ(link->GetLabel(), "Initial Scale");
  ASSERT_FALSE(Pane().IsScriptPageShown());
  const wxSize size = link->GetClientSize();
  ClickAt(link, size.x / 2, size.y / 2);
  ASSERT_TRUE(PumpUntil([&] { return Pane().IsScriptPageShown(); })) << "the click shows the Script page";
  ScriptEditor* page = Pane().GetScriptEditor();
  const std::string text = PageText();
  const size_t call = text.find("GUI_Slider(1.65");
  long from = 0, to = 0;
  page->GetSelection(&from, &to);
  EXPECT_EQ(size_t(from), call);
  EXPECT_EQ(size_t(to), text.find(");", call)) << "up to the call's closing, without it";
  EXPECT_EQ(page->GetCurrentPos(), long(call) == from ? to : from);
  EXPECT_EQ(Rows(), 0) << "selecting records nothing";
}

TEST_F(PropertiesPageTest, APasteOverASelectionThatWouldPassTheFileBoundIsRefusedAndTheSelectionStays) {
  // Room for four bytes more, in lines the page lays out quickly.
  const std::string effect = "SetNumParticles(5)\npPosition:Init(dLocus)\nfunction Update(s) CreateParticles(1) end\n";
  std::string text = effect;
  const std::string line = "--" + std::string(97, 'x') + "\n";
  while (text.size() + 2 * line.size() <= kMaxScriptFileBytes - 4) text += line;
  text += "--" + std::string(kMaxScriptFileBytes - 4 - text.size() - 3, 'x') + "\n";
  LoadEffect("full.lua", text);
  Editor().GetHistory().Clear();
  ScriptEditor* page = Pane().GetScriptEditor();
  ASSERT_FALSE(page->GetReadOnly());
  const int at = int(effect.size()) + 4;  // in a comment
  page->SetSelection(at, at + 5);         // ten bytes for five: a byte too many
  MessageBoxCloser box;
  // What a paste does to the control: the selection goes, the text goes in its place.
  page->ReplaceSelection(std::string(10, '#'));
  ASSERT_TRUE(PumpUntil([&] { return box.Closed(); })) << "the refusal is told; the page holds " << PageText().size();
  EXPECT_NE(box.Text().find("would hold 16777217 bytes"), std::string::npos) << box.Text();
  EXPECT_EQ(PageText(), text) << "the selection is back";
  EXPECT_EQ(LayerText(), text);
  EXPECT_EQ(Rows(), 0) << "nothing recorded";

  page->SetSelection(at, at + 5);
  page->ReplaceSelection(std::string(9, '#'));
  EXPECT_EQ(PageText().size(), kMaxScriptFileBytes) << "a paste that just fits goes in";
  EXPECT_EQ(PageText().substr(size_t(at), 9), std::string(9, '#'));
  EXPECT_EQ(LayerText(), PageText());
  EXPECT_EQ(Rows(), 2) << "\"delete text\" and \"Add text\"";
}

TEST_F(PropertiesPageTest, AColourChangeWritesFourComponentsAndUndoesToTheOldOnes) {
  LoadEffect("tint.lua",
             "gTint = GUI_ColorPick(\n\t10,20,30,40,\n\t\"Tint\");\nSetNumParticles(5)\n"
             "function Update(s) CreateParticles(s) end\n");
  ASSERT_EQ(Properties().Colors().GetCount(), 1);
  const auto& tint = Properties().Colors().Get(0);
  EXPECT_EQ(tint.colour, wxColour(10, 20, 30, 40));
  EXPECT_EQ(tint.alphaBar->GetThumbPosition(), 40);
  EXPECT_EQ(tint.alphaField->GetValue(), "40");
  const std::string before = LayerText();
  const int rows = Rows();

  // The dialog's choice arrives as the colour dialog's OK hands it over.
  Properties().Colors().ApplyChosenColor(0, wxColour(255, 0, 0));
  PumpTicks();
  ASSERT_EQ(Rows(), rows + 1);
  EXPECT_EQ(Editor().GetHistory().GetLabel(rows), "Change color picker");
  // The layout before red stays whole, its tabs too.
  EXPECT_NE(LayerText().find("GUI_ColorPick(\n\t255,0,0,40,\n\t\"Tint\");"), std::string::npos) << LayerText();
  EXPECT_EQ(PageText(), LayerText());
  EXPECT_EQ(tint.colour, wxColour(255, 0, 0, 40));

  Editor().GetHistory().Undo();
  PumpTicks();
  EXPECT_EQ(LayerText(), before);
  EXPECT_EQ(tint.colour, wxColour(10, 20, 30, 40));
}

TEST_F(PropertiesPageTest, TheColourDialogsOkWritesTheComponentsAndKeepsTheCustomColours) {
  LoadEffect("tint.lua", "gTint = GUI_ColorPick(\n\t10,20,30,40,\n\t\"Tint\");\n");
  DockPaneLeft("Properties");
  wxButton* button = Properties().Colors().Get(0).button;
  const int rows = Rows();
  // A hand that confirms the dialog once it is up: pointer over it, then Enter.
  std::thread hand([] {
    const std::string id =
        Shell("xdotool search --sync --onlyvisible --name 'colou?r' | head -1");
    if (id.empty()) return;
    Xdotool("mousemove --window " + id.substr(0, id.find('\n')) + " 40 40");
    Xdotool("key Return");
  });
  ClickAt(button, 20, button->GetClientSize().y / 2);
  hand.join();
  ASSERT_TRUE(PumpUntil([&] { return Rows() == rows + 1; })) << "OK records one change";
  EXPECT_EQ(Editor().GetHistory().GetLabel(rows), "Change color picker");
  EXPECT_NE(LayerText().find("GUI_ColorPick(\n\t10,20,30,40,"), std::string::npos) << LayerText();
  wxConfigBase* config = wxConfigBase::Get();
  for (int i = 0; i < 16; ++i) EXPECT_TRUE(config->HasEntry(wxString::Format("custColor%d", i))) << i;
}

TEST_F(PropertiesPageTest, AValueTypedIntoASlidersFieldIsWrittenOnEnterOrTab) {
  DockPaneLeft("Properties");
  wxTextCtrl* field = Properties().Sliders().Get(2).field;  // Max Particles, 0 to 100
  wxScrollBar* bar = Properties().Sliders().Get(2).bar;
  const struct {
    const char* key;
    const char* typed;
    const char* written;
    int thumb;
  } cases[] = {
      {"Return", "150", "150.00", 999},  // the bar keeps its thumb within its range
      {"Tab", "25", "25.00", 250},
  };
  for (const auto& c : cases) {
    const int rows = Rows();
    TypeInto(field, c.typed, c.key);
    ASSERT_TRUE(PumpUntil([&] { return Rows() == rows + 1; })) << c.key << " records the typed value";
    EXPECT_EQ(Editor().GetHistory().GetLabel(rows), "Change slider");
    EXPECT_NE(LayerText().find(std::string("GUI_Slider(\n\t") + c.written + ", \"Max Particles\", 0, 100);"),
              std::string::npos)
        << c.key;
    EXPECT_EQ(bar->GetThumbPosition(), c.thumb) << c.key;
    EXPECT_EQ(field->GetValue(), c.written) << c.key;
  }
}

// The loader skips a first line starting with "#"; a call written on it is no control's.
TEST_F(PropertiesPageTest, ATypedValueRewritesTheSlidersCallNotTheSkippedFirstLine) {
  const std::string first = "#!effect gSize = GUI_Slider(1, \"Size\", 0, 10)";
  LoadEffect("hashline.lua", first + "\ngSize = GUI_Slider(2, \"Size\", 0, 10);\n"
                                     "SetNumParticles(5)\npPosition:Init(dLocus)\nfunction Update(s) CreateParticles(s) end\n");
  DockPaneLeft("Properties");
  ASSERT_EQ(Properties().Sliders().GetCount(), 1);
  wxTextCtrl* field = Properties().Sliders().Get(0).field;
  const int rows = Rows();
  TypeInto(field, "7", "Return");
  ASSERT_TRUE(PumpUntil([&] { return Rows() == rows + 1; })) << "the typed value is recorded";
  EXPECT_EQ(LayerText().substr(0, first.size() + 1), first + "\n");
  EXPECT_NE(LayerText().find("\ngSize = GUI_Slider(\n\t7.00, \"Size\", 0, 10);"), std::string::npos) << LayerText();
  EXPECT_EQ(mFrame->GetCanvas()->GetPreview()->GetErrorText(), "No Error");
}

// Two sliders added with the dialog's default label: typing into the lower field edits
// the lower call, in the preview, the script and the history, and undo and redo keep to it.
TEST_F(PropertiesPageTest, TwoSlidersWithOneLabelEachEditTheirOwnCall) {
  // Indented with spaces, as a user may write a script.
  const std::string upper = "gA = GUI_Slider(\n   1.00,\n   \"Default Name\",\n   0,100);\n";
  LoadEffect("twins.lua", upper + "gB = GUI_Slider(\n   2.00,\n   \"Default Name\",\n   0,100);\n"
                                  "SetNumParticles(5)\npPosition:Init(dLocus)\nfunction Update(s) CreateParticles(s) end\n");
  DockPaneLeft("Properties");
  ASSERT_EQ(Properties().Sliders().GetCount(), 2);
  const std::string before = LayerText();
  const int rows = Rows();
  TypeInto(Properties().Sliders().Get(1).field, "50", "Return");
  ASSERT_TRUE(PumpUntil([&] { return Rows() == rows + 1; })) << "the typed value is recorded";
  const std::string after = LayerText();
  EXPECT_EQ(after.substr(0, upper.size()), upper) << "the upper call stays as it was";
  EXPECT_NE(after.find("gB = GUI_Slider(\n\t50.00,\n   \"Default Name\""), std::string::npos) << after;
  EXPECT_EQ(Properties().Sliders().Get(1).bar->GetThumbPosition(), 500);
  EXPECT_EQ(Properties().Sliders().Get(0).field->GetValue(), "1.00");
  Editor().GetHistory().Undo();
  PumpTicks();
  EXPECT_EQ(LayerText(), before);
  EXPECT_EQ(Properties().Sliders().Get(1).field->GetValue(), "2.00");
  Editor().GetHistory().Redo();
  PumpTicks();
  EXPECT_EQ(LayerText(), after);
  EXPECT_EQ(Properties().Sliders().Get(1).field->GetValue(), "50.00");
  EXPECT_EQ(Properties().Sliders().Get(0).field->GetValue(), "1.00");
}

// Under a decimal-comma locale a typed comma is the decimal point; text that is not a
// number is refused with a line in the Output pane, and the script keeps its value.
TEST_F(PropertiesPageTest, ATypedDecimalCommaIsAPointAndANonNumberIsRefused) {
  const std::string old = std::setlocale(LC_ALL, nullptr);
  if (!std::setlocale(LC_ALL, "de_DE.UTF-8")) GTEST_SKIP() << "no de_DE.UTF-8 locale (scripts/setup makes it)";
  DockPaneLeft("Properties");
  wxTextCtrl* field = Properties().Sliders().Get(2).field;  // Max Particles, 0 to 100
  wxListBox* output = mFrame->GetOutput()->GetList();
  const struct {
    const char* typed;
    const char* written;  // null: refused
    const char* shown;
  } cases[] = {{"12,5", "12.50", "12.50"}, {"12.5", "12.50", "12.50"}, {"abc", nullptr, "12.50"},
               {"1,5,0", nullptr, "12.50"}, {"7,25", "7.25", "7.25"}};
  for (const auto& c : cases) {
    const int rows = Rows();
    const std::string before = LayerText();
    const unsigned lines = output->GetCount();
    TypeInto(field, c.typed, "Return");
    if (c.written) {
      ASSERT_TRUE(PumpUntil([&] { return Rows() == rows + 1; })) << c.typed;
      EXPECT_NE(LayerText().find(std::string("GUI_Slider(\n\t") + c.written + ", \"Max Particles\", 0, 100);"),
                std::string::npos)
          << c.typed;
    } else {
      EXPECT_TRUE(PumpUntil([&] { return output->GetCount() > lines; })) << c.typed << " is refused with a line";
      EXPECT_TRUE(output->GetString(output->GetCount() - 1).Contains("is not a number")) << c.typed;
      EXPECT_EQ(Rows(), rows) << c.typed;
      EXPECT_EQ(LayerText(), before) << c.typed;
    }
    EXPECT_EQ(field->GetValue(), c.shown) << c.typed;
  }
  std::setlocale(LC_ALL, old.c_str());
}

TEST_F(PropertiesPageTest, ChoosingAChoiceRowWritesItsValueText) {
  DockPaneLeft("Properties");
  wxListBox* list = Properties().Choices().Get(0).list;
  const int rows = Rows();
  const wxPoint normal(list->GetClientSize().x / 2, 8);
  ASSERT_EQ(list->HitTest(normal), 0) << "the first row, Normal";
  ClickAt(list, normal.x, normal.y);
  ASSERT_TRUE(PumpUntil([&] { return Rows() == rows + 1; })) << "a chosen row records one change";
  EXPECT_EQ(Editor().GetHistory().GetLabel(rows), "Change texture picker");
  EXPECT_NE(LayerText().find("GUI_Select(\n\t kBlendNormal, \"Blend Mode\", {"), std::string::npos) << LayerText().substr(0, 400);
  Editor().GetHistory().Undo();
  PumpTicks();
  EXPECT_EQ(list->GetSelection(), 1);
  EXPECT_NE(LayerText().find("GUI_Select(kBlendAdditiveAlpha, \"Blend Mode\""), std::string::npos);
}

TEST_F(PropertiesPageTest, ATypedTextureNameIsWrittenWithoutFolderAndExtensionAndUndoShowsQuestionMarks) {
  DockPaneLeft("Properties");
  std::filesystem::create_directories(mDir / "sparks");
  const std::filesystem::path oldFolder = std::filesystem::current_path();
  std::filesystem::current_path(mDir);
  wxTextCtrl* field = Properties().Textures().Get(0).field;
  const int rows = Rows();
  TypeInto(field, "sparks/fire.png", "Return");
  const bool recorded = PumpUntil([&] { return Rows() == rows + 1; });
  const std::filesystem::path folder = std::filesystem::current_path();
  std::filesystem::current_path(oldFolder);
  ASSERT_TRUE(recorded);
  EXPECT_EQ(Editor().GetHistory().GetLabel(rows), "Change texture picker");
  EXPECT_NE(LayerText().find("GUI_PickTexture(\"fire\", \"Particle Texture\");"), std::string::npos);
  EXPECT_EQ(field->GetValue(), "fire");
  EXPECT_EQ(folder, mDir / "sparks") << "the typed path's folder becomes the working folder";
  Editor().GetHistory().Undo();
  PumpTicks();
  EXPECT_EQ(field->GetValue(), "???");
  EXPECT_NE(LayerText().find("GUI_PickTexture(\"testparticle\""), std::string::npos);
}

TEST_F(PropertiesPageTest, ControlsBeyondTheirKindsIdRangeAreLeftOutWithOneLine) {
  // Making 53 controls is no script's work to stop: the run's limit counts its looks at the
  // clock, not the time a loaded machine takes to make the windows.
  const TCountedClock counted;
  std::string text;
  for (int i = 0; i < 53; ++i) text += "s" + std::to_string(i) + " = GUI_Slider(1, \"S" + std::to_string(i) + "\", 0, 2);\n";
  LoadEffect("many.lua", text);
  ASSERT_EQ(Properties().Sliders().GetCount(), 51) << "no run was stopped";
  EXPECT_EQ(Properties().Sliders().Get(50).bar->GetId(), 22100);
  // One line each time the page is built, however many calls are left out.
  wxListBox* output = mFrame->GetOutput()->GetList();
  const unsigned linesBefore = output->GetCount();
  Editor().GetLayers().SelectLayer(Editor().GetLayers().GetSelected());
  PumpTicks();
  int told = 0;
  for (unsigned i = linesBefore; i < output->GetCount(); ++i)
    if (output->GetString(i).Contains("more slider controls")) ++told;
  EXPECT_EQ(told, 1);
  EXPECT_EQ(Properties().Sliders().GetCount(), 51);
}


// The texture control's "..." lives on a pane: the image selector still opens centred on
// the main window, at the size it opens with, not on the pane at the screen's edge; and
// after an OK it opens there again, where it was.
TEST_F(PropertiesPageTest, TheImageSelectorOfATextureControlOpensCentredOnTheMainWindowEachTime) {
  mFrame->SetSize(100, 50, 1300, 1000);
  DockPaneLeft("Properties");
  std::ofstream(mDir / "game" / "assets" / "spark.png") << "";  // a game folder holds something
  const wxRect frame = mFrame->GetScreenRect();
  for (int opening = 1; opening <= 2; ++opening) {
    wxButton* button = Properties().Textures().Get(0).button;
    ASSERT_TRUE(button->IsShown());
    wxRect shown;
    wxTimer watch;
    watch.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
      for (wxWindow* window : wxTopLevelWindows)
        if (auto* selector = dynamic_cast<ImageSelector*>(window); selector && selector->IsModal()) {
          shown = selector->GetScreenRect();
          selector->mFileNameCtrl->SetValue("spark.png");
          selector->EndModal(wxID_OK);
        }
    });
    watch.Start(500);
    ModalDeadline deadline("the image selector", 20s);
    ClickAt(button, button->GetClientSize().x / 2, button->GetClientSize().y / 2);
    ASSERT_TRUE(PumpUntil([&] { return !shown.IsEmpty(); }, 15s)) << "the image selector opened, opening " << opening;
    watch.Stop();
    PumpTicks();
    EXPECT_EQ(shown.GetSize(), wxSize(700, 500)) << "the size it opens with when none is stored; opening " << opening;
    EXPECT_NEAR(shown.x + shown.width / 2, frame.x + frame.width / 2, 2)
        << "opening " << opening << ": " << shown.x << " in " << frame.x << "+" << frame.width;
    EXPECT_NEAR(shown.y + shown.height / 2, frame.y + frame.height / 2, 2)
        << "opening " << opening << ": " << shown.y << " in " << frame.y << "+" << frame.height;
  }
  EXPECT_NE(LayerText().find("GUI_PickTexture(\"spark\""), std::string::npos) << "the OK took the image";
}

// A label of 300 characters is cut on the page: every slider's range and value field
// stay in sight, and the link's tip holds the whole label.
TEST_F(PropertiesPageTest, ALongLabelLeavesEverySlidersRangeAndValueInSight) {
  const std::string label(300, 'N');
  LoadEffect("long.lua", "a = GUI_Slider(1, \"" + label + "\", 0, 2);\nb = GUI_Slider(5, \"Short\", -100, 100);\n");
  DockPaneLeft("Properties");
  ASSERT_EQ(Properties().Sliders().GetCount(), 2);
  wxWindow* page = Pane().GetControlWindow();
  const wxRect visible(page->ClientToScreen(wxPoint(0, 0)), page->GetClientSize());
  for (int i = 0; i < 2; ++i) {
    const wxRect field = Properties().Sliders().Get(i).field->GetScreenRect();
    EXPECT_TRUE(visible.Contains(field)) << "slider " << i << ": field " << field.x << "+" << field.width << " in "
                                         << visible.x << "+" << visible.width;
    // The range's high end is the static text just before the field.
    wxWindow* high = nullptr;
    for (wxWindow* child : page->GetChildren())
      if (child == Properties().Sliders().Get(i).field) break;
      else high = child;
    ASSERT_NE(high, nullptr);
    EXPECT_TRUE(visible.Contains(high->GetScreenRect())) << "slider " << i << ": range end " << high->GetLabel();
  }
  bool tipped = false;
  for (wxWindow* child : page->GetChildren())
    if (auto* link = dynamic_cast<wxHyperlinkCtrl*>(child); link && link->GetToolTipText() == wxString(label))
      tipped = link->GetScreenRect().width <= visible.width;
  EXPECT_TRUE(tipped) << "the long label's link fits and its tip holds the whole label";
}

}  // namespace
