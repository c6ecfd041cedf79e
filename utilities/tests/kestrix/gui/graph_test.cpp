// Graph properties under a virtual display, in the test's own process: "Edit Graph" opens
// the graph editor on the call's keys; a right-click adds a point and OK writes the call
// back as one "Change graph" row; Cancel changes nothing; both store the geometry.
#include <wx/button.h>
#include <wx/config.h>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/evtloop.h>
#include <wx/hyperlink.h>
#include <wx/textctrl.h>
#include <wx/timer.h>
#include <wx/uiaction.h>

#include <fstream>

#include "editor.h"
#include "grapheditordlg.h"
#include "guiharness.h"
#include "graphproperty.h"
#include "inprocess.h"
#include "kestrixframe.h"
#include "numbertext.h"
#include "propertiespane.h"
#include "propertycontrols.h"

namespace {

using namespace kestrix_gui;
using namespace std::chrono_literals;

const char* const kGraphEffect =
    "SetNumParticles(20)\n"
    "gSize = GUI_Graph(\n\t{\n\t\t0.50,1000,\n\t\t0.50\n\t},\n\t0.00,\n\t1.00,\n\t{\n\t\t{0.50,time=0.0},\n\t\t"
    "{0.50,time=1000.0}\n\t},\n\t\"Size\");\n\n"
    "pPosition:Init(dLocus)\n"
    "function Update(s) CreateParticles(1) end\n";

int Count(const std::string& text, const std::string& what) {
  int n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

class GraphPropertyTest : public EditorInProcessTest {
 protected:
  TEditor& Editor() { return *mFrame->GetEditor(); }
  std::string LayerText() { return Editor().GetLayers().Get(Editor().GetLayers().GetSelected()).text; }
  int Rows() { return Editor().GetHistory().GetCount(); }

  void LoadEffect(const std::string& text = kGraphEffect) {
    const std::string path = (mDir / "graph.lua").string();
    std::ofstream(path, std::ios::binary) << text;
    ASSERT_EQ(Editor().GetLayers().LoadLayer(path, false), TLayerList::kLoadedEffect);
    ASSERT_TRUE(PumpTicks());
  }

  TGraphProperty& Graphs() { return mFrame->GetProperties()->GetControls()->Graphs(); }
  wxButton* EditButton(int index = 0) { return Graphs().GetCount() > index ? Graphs().GetButton(index) : nullptr; }

  // Clicks "Edit Graph"; while the editor runs modally, `work` gets it (once painted),
  // then its button `closeWith` is clicked.
  void RunEditor(const std::function<void(CGraphEditorDlg&)>& work, wxWindowID closeWith, int control = 0) {
    bool done = false;
    wxTimer watcher;
    watcher.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
      CGraphEditorDlg* dialog = ModalDialog<CGraphEditorDlg>();
      if (!dialog || done) return;
      done = true;
      watcher.Stop();
      // Painted at its size: the view the mouse is mapped with is taken.
      PumpUntil([&] {
        const wxSize plot = dialog->GetPlot()->GetClientSize();
        const GraphView& view = dialog->Model().LastView();
        return dialog->IsShownOnScreen() && view.mWidth == std::max(0, plot.x - 60) &&
               view.mHeight == std::max(0, plot.y - 30) && view.mHeight > 0;
      }, 10s);
      work(*dialog);
      wxWindow* button = dialog->FindWindow(closeWith);
      // Away first: a move to where the pointer already is sends no event to wait for.
      MoveMouseTo(dialog->GetPlot(), 3, 3);
      ClickAt(button, button->GetClientSize().x / 2, button->GetClientSize().y / 2);
    });
    watcher.Start(50);
    wxButton* edit = EditButton(control);
    ASSERT_NE(edit, nullptr);
    {
      // A close click that misses (the pointer or focus elsewhere) would leave the modal
      // editor up for good.
      const ModalDeadline deadline("the graph editor", 60s);
      // The button's click, as the toolkit sends it; the editor runs modally inside.
      wxCommandEvent click(wxEVT_BUTTON, edit->GetId());
      click.SetEventObject(edit);
      edit->ProcessWindowEvent(click);
    }
    EXPECT_TRUE(PumpUntil([&] { return done && !ModalDialog<CGraphEditorDlg>(); }, 10s)) << "the editor ran and closed";
  }

  // Types text over the value field's text and waits until the field holds it: the
  // simulated keys reach the field through the display, later on a loaded machine.
  void TypeValue(CGraphEditorDlg& dialog, const std::string& text) {
    dialog.mValueText->SetFocus();
    dialog.mValueText->SelectAll();
    wxUIActionSimulator input;
    input.Text(text.c_str());
    EXPECT_TRUE(PumpUntil([&] { return dialog.mValueText->GetValue().utf8_str() == text; }))
        << "the typed \"" << text << "\" did not reach the value field";
  }

  // A right-click on the first segment of curve 0, a third of the way along.
  void RightClickOnFirstSegment(CGraphEditorDlg& dialog) {
    GraphEditorModel& model = dialog.Model();
    const GraphCurve& curve = *model.Curves()[0];
    const GraphView& v = model.LastView();
    const GraphPoint& a = curve.mPoints[0];
    const GraphPoint& b = curve.mPoints[1];
    const double t = a.mTime + (b.mTime - a.mTime) / 3, value = a.mValue + (b.mValue - a.mValue) / 3;
    const int x = kGraphPlotLeft + GraphX(v, t, curve.mTimeSpan);
    const int y = kGraphPlotTop + v.mHeight - GraphH(v, value, model.ValueRange()) - 1;
    MoveMouseTo(dialog.GetPlot(), x, y);
    ClickRight();
  }

  std::string Config(const char* key) { return std::string(wxConfigBase::Get()->Read(key, "").utf8_str()); }
};

TEST_F(GraphPropertyTest, EditGraphOpensOnTheCallsKeysAndOkWritesTheCallAsOneChangeGraphRow) {
  LoadEffect();
  wxButton* edit = EditButton();
  ASSERT_NE(edit, nullptr);
  EXPECT_EQ(edit->GetLabel(), "Edit Graph");
  EXPECT_EQ(edit->GetId(), 22301);
  const std::string before = LayerText();
  const int rows = Rows();

  size_t keysShown = 0, keysAfterClick = 0;
  int plotPixels = 0, curvePixels = 0;
  wxSize dialogSize;
  RunEditor(
      [&](CGraphEditorDlg& dialog) {
        keysShown = dialog.Model().Curves()[0]->mPoints.size();
        EXPECT_TRUE(dialog.mValueText->IsShown());
        EXPECT_FALSE(dialog.mRedText->IsShown()) << "a one-component graph has no colour fields";
        // The plot's pixels: the grey plot area and the curve's colour.
        const wxSize size = dialog.GetPlot()->GetClientSize();
        wxBitmap shot(size);
        {
          wxClientDC from(dialog.GetPlot());
          wxMemoryDC to(shot);
          to.Blit(0, 0, size.x, size.y, &from, 0, 0);
        }
        const wxImage image = shot.ConvertToImage();
        image.SaveFile((mDir / "graph_editor.png").string(), wxBITMAP_TYPE_PNG);  // for a look by hand
        for (int y = 0; y < size.y; ++y)
          for (int x = 0; x < size.x; ++x) {
            const int r = image.GetRed(x, y), g = image.GetGreen(x, y), b = image.GetBlue(x, y);
            plotPixels += r == 80 && g == 80 && b == 80;
            curvePixels += r == 123 && g == 214 && b == 223;
          }
        RightClickOnFirstSegment(dialog);
        keysAfterClick = dialog.Model().Curves()[0]->mPoints.size();
        dialogSize = dialog.GetSize();
      },
      wxID_OK);

  EXPECT_EQ(keysShown, 2u) << "the call's two keys";
  EXPECT_GT(plotPixels, 1000);
  EXPECT_GT(curvePixels, 20);
  EXPECT_EQ(keysAfterClick, 3u) << "the right-click added a key";
  EXPECT_EQ(Rows(), rows + 1);
  EXPECT_EQ(Editor().GetHistory().GetLabel(Rows() - 1), "Change graph");
  const std::string after = LayerText();
  EXPECT_NE(after, before);
  EXPECT_EQ(Count(after, "time="), 3) << after;
  EXPECT_NE(after.find("{0.50,time=1000.00}\n\t},"), std::string::npos) << after;
  EXPECT_EQ(Editor().GetPage().GetText(), after);
  EXPECT_EQ(Config("GraphEditDlg_PosW"), std::to_string(dialogSize.x));
  EXPECT_EQ(Config("GraphEditDlg_PosH"), std::to_string(dialogSize.y));
  EXPECT_NE(Config("GraphEditDlg_PosX"), "");

  Editor().GetHistory().Undo();
  PumpTicks();
  EXPECT_EQ(LayerText(), before);
}

TEST_F(GraphPropertyTest, CancelChangesNeitherScriptNorHistoryButStoresTheGeometry) {
  LoadEffect();
  const std::string before = LayerText();
  const int rows = Rows();
  size_t keysAfterClick = 0;
  wxSize firstSize;
  RunEditor(
      [&](CGraphEditorDlg& dialog) {
        firstSize = dialog.GetSize();
        RightClickOnFirstSegment(dialog);
        keysAfterClick = dialog.Model().Curves()[0]->mPoints.size();
      },
      wxID_CANCEL);
  EXPECT_EQ(firstSize, wxSize(740, 500)) << "700 x 500 at first, widened to the minimum width";
  EXPECT_EQ(keysAfterClick, 3u);
  EXPECT_EQ(LayerText(), before);
  EXPECT_EQ(Editor().GetPage().GetText(), before);
  EXPECT_EQ(Rows(), rows);
  EXPECT_NE(Config("GraphEditDlg_PosW"), "");

  // The editor opens again on the call's keys (the cancelled point is gone), where and
  // as large as the stored geometry says, never below its minimum size.
  wxConfigBase::Get()->Write("GraphEditDlg_PosX", "120");
  wxConfigBase::Get()->Write("GraphEditDlg_PosY", "90");
  wxConfigBase::Get()->Write("GraphEditDlg_PosW", "800");
  wxConfigBase::Get()->Write("GraphEditDlg_PosH", "100");
  size_t keysShown = 0;
  wxRect placed;
  RunEditor(
      [&](CGraphEditorDlg& dialog) {
        keysShown = dialog.Model().Curves()[0]->mPoints.size();
        placed = dialog.GetRect();
      },
      wxID_CANCEL);
  EXPECT_EQ(keysShown, 2u);
  EXPECT_EQ(placed.GetPosition(), wxPoint(120, 90));
  EXPECT_EQ(placed.width, 800);
  EXPECT_EQ(placed.height, 210) << "the minimum height";
}

// An edit of another control before (a blend mode chosen) leaves the editor as it was:
// it opens at its default size (700 x 500, widened to its minimum width), its plot as
// tall as then, and stores that size, not one it was squeezed to.
TEST_F(GraphPropertyTest, AfterAControlEditTheEditorOpensAtItsDefaultSizeAndStoresIt) {
  const std::string blend =
      "gBlend = GUI_Select(kBlendAdditiveAlpha, \"Blend Mode\", {\n"
      "  {description = \"Normal\", value = kBlendNormal},\n"
      "  {description = \"Additive\", value = kBlendAdditiveAlpha},\n});\n";
  LoadEffect(blend + kGraphEffect);
  PropertyControls& controls = *mFrame->GetProperties()->GetControls();
  ASSERT_EQ(controls.Choices().GetCount(), 1);
  const int rows = Rows();
  // The first row clicked, on the pane where a user finds it.
  DockPaneLeft("Properties");
  wxListBox* list = controls.Choices().Get(0).list;
  const wxPoint normal(list->GetClientSize().x / 2, 8);
  ASSERT_EQ(list->HitTest(normal), 0) << "the first row, Normal";
  ClickAt(list, normal.x, normal.y);
  ASSERT_TRUE(PumpUntil([&] { return Rows() == rows + 1; })) << "the choice was recorded";
  ASSERT_NE(LayerText().find("GUI_Select(\n\t kBlendNormal"), std::string::npos) << LayerText().substr(0, 300);
  ASSERT_TRUE(PumpTicks());

  // The size a dialog is mapped at is the window manager's answer to its request.
  TOpenbox manager;
  ASSERT_TRUE(manager.Start(mDir));
  wxSize size, plot;
  RunEditor(
      [&](CGraphEditorDlg& dialog) {
        size = dialog.GetSize();
        plot = dialog.GetPlot()->GetClientSize();
      },
      wxID_CANCEL);
  EXPECT_EQ(size, wxSize(740, 500));
  EXPECT_GE(plot.y, 250) << "the plot's height";
  EXPECT_EQ(Config("GraphEditDlg_PosW"), "740");
  EXPECT_EQ(Config("GraphEditDlg_PosH"), "500");
}

TEST_F(GraphPropertyTest, TwoGraphsTakeConsecutiveIdsAndKeepTheirOwnKeys) {
  const std::string second =
      "gTint = GUI_Graph(\n\t{\n\t\tColor(0.5,0.5,0.5,0.5),1000,\n\t\tColor(0.5,0.5,0.5,0.5)\n\t},\n\tColor(0,0,0,0),\n\t"
      "Color(1,1,1,1),\n\t{\n\t\t{0.5,0.5,0.5,0.5,time=0.0},\n\t\t{0.5,0.5,0.5,0.5,time=1000.0}\n\t},\n\t\"Tint\");\n\n";
  LoadEffect(second + kGraphEffect);
  ASSERT_EQ(Graphs().GetCount(), 2);
  EXPECT_EQ(Graphs().GetButton(0)->GetId(), 22301);
  EXPECT_EQ(Graphs().GetButton(1)->GetId(), 22302);
  const std::string sizeKeys = Graphs().GetRecord(1).keysText;

  // A click on a graph's label does not bring its call up on the Script page.
  mFrame->GetProperties()->ShowPropertiesPage();
  wxHyperlinkEvent link(Graphs().GetButton(0), 22301, wxEmptyString);
  Graphs().GetButton(0)->GetParent()->ProcessWindowEvent(link);
  EXPECT_FALSE(mFrame->GetProperties()->IsScriptPageShown());

  bool colourFields = false;
  int pointRed = 0;
  RunEditor(
      [&](CGraphEditorDlg& dialog) {
        colourFields = dialog.mRedText->IsShown() && dialog.mPickButton->IsShown();
        pointRed = dialog.Model().Curves()[0]->mPoints[0].mRed;
        RightClickOnFirstSegment(dialog);
      },
      wxID_OK, 0);
  EXPECT_TRUE(colourFields);
  EXPECT_EQ(pointRed, 127) << "0.5 x 255";
  EXPECT_EQ(Graphs().GetRecord(0).keysText.substr(0, 2), "3,");
  EXPECT_EQ(Graphs().GetRecord(1).keysText, sizeKeys) << "the other graph's record is its own";
  EXPECT_EQ(Count(LayerText(), "time="), 5) << "three rows for Tint, two for Size\n" << LayerText();
  EXPECT_NE(LayerText().find("\t\tColor(0.50,0.50,0.50,0.50),"), std::string::npos) << LayerText();
}

TEST_F(GraphPropertyTest, DraggingAPointShowsItsValueAndTheGraphKeysEditIt) {
  LoadEffect();
  std::string draggedValue, typedValue;
  double draggedTo = 0, typedTo = 0;
  size_t afterDelete = 0, afterSecondDelete = 0;
  int selectedAfterSpace = 0;
  RunEditor(
      [&](CGraphEditorDlg& dialog) {
        GraphEditorModel& model = dialog.Model();
        RightClickOnFirstSegment(dialog);  // key 1 of 3, selected
        const GraphCurve& curve = *model.Curves()[0];
        const GraphView& v = model.LastView();
        const GraphPoint p = curve.mPoints[1];
        const int x = kGraphPlotLeft + GraphX(v, p.mTime, curve.mTimeSpan);
        const int y = kGraphPlotTop + v.mHeight - GraphH(v, p.mValue, model.ValueRange());
        MoveMouseTo(dialog.GetPlot(), x, y);
        PressLeft();
        MoveMouseTo(dialog.GetPlot(), x, y - v.mHeight / 5);
        ReleaseLeft();
        draggedTo = curve.mPoints[1].mValue;
        draggedValue = std::string(dialog.mValueText->GetValue().utf8_str());

        // A value typed into the field and Enter.
        TypeValue(dialog, "0.25");
        wxUIActionSimulator input;
        input.Char(WXK_RETURN);
        EXPECT_TRUE(PumpUntil([&] { return curve.mPoints[1].mValue == 0.25; })) << "Enter took the typed value";
        typedTo = curve.mPoints[1].mValue;
        typedValue = std::string(dialog.mValueText->GetValue().utf8_str());

        // Delete removes the selected key (three keys); with two left it does nothing.
        dialog.SelectPoint(0, 1);
        PumpUntil([&] { return dialog.GetPlot()->HasFocus(); });
        PressKey("Delete");
        afterDelete = curve.mPoints.size();
        dialog.SelectPoint(0, 1);
        PumpUntil([&] { return dialog.GetPlot()->HasFocus(); });
        PressKey("Delete");
        afterSecondDelete = curve.mPoints.size();
        PressKey("space");
        selectedAfterSpace = model.SelectedCurve();
      },
      wxID_CANCEL);
  EXPECT_GT(draggedTo, 0.5) << "dragged upwards";
  EXPECT_EQ(draggedValue, FormatTwoDecimals(draggedTo)) << "the field follows the drag";
  EXPECT_DOUBLE_EQ(typedTo, 0.25);
  EXPECT_EQ(typedValue, "0.25");
  EXPECT_EQ(afterDelete, 2u);
  EXPECT_EQ(afterSecondDelete, 2u);
  EXPECT_EQ(selectedAfterSpace, -1);
}

// A typed value is kept within the graph's range, as a drag keeps it, and a text that is
// not a number is refused with a message, the point keeping its value; OK then writes
// the clamped value into both tables.
TEST_F(GraphPropertyTest, TypedValuesAreClampedToTheRangeAndNonNumbersRefused) {
  LoadEffect();
  struct Typed {
    std::string text;
    double value = 0;
    std::string shown;
    bool boxShown = false;
    std::string message;
  } typed[] = {{"1e30", 0, "", false, ""}, {"abc", 0, "", false, ""}, {"-5", 0, "", false, ""}, {"0,25", 0, "", false, ""}};
  RunEditor(
      [&](CGraphEditorDlg& dialog) {
        GraphEditorModel& model = dialog.Model();
        dialog.SelectPoint(0, 1);
        for (Typed& t : typed) {
          MessageBoxCloser box;
          TypeValue(dialog, t.text);
          wxUIActionSimulator input;
          input.Char(WXK_RETURN);
          // Enter shows the value as taken (the refusal's box comes first), never as typed.
          EXPECT_TRUE(PumpUntil([&] { return dialog.mValueText->GetValue().utf8_str() != t.text; }))
              << "Enter after \"" << t.text << "\" changed nothing";
          t.boxShown = box.Closed() && box.Title() == "Error";
          t.message = box.Text();
          t.value = model.Curves()[0]->mPoints[1].mValue;
          t.shown = std::string(dialog.mValueText->GetValue().utf8_str());
        }
        TypeValue(dialog, "1e30");
        wxUIActionSimulator input;
        input.Char(WXK_RETURN);
        EXPECT_TRUE(PumpUntil([&] { return dialog.mValueText->GetValue() != "1e30"; })) << "Enter took 1e30";
      },
      wxID_OK);
  EXPECT_DOUBLE_EQ(typed[0].value, 1) << "1e30 is kept at the top of 0..1";
  EXPECT_EQ(typed[0].shown, "1.00");
  EXPECT_FALSE(typed[0].boxShown);
  EXPECT_TRUE(typed[1].boxShown) << "abc is refused with a message box";
  EXPECT_NE(typed[1].message.find("Value field must be a number"), std::string::npos) << typed[1].message;
  EXPECT_DOUBLE_EQ(typed[1].value, 1) << "abc leaves the value";
  EXPECT_EQ(typed[1].shown, "1.00");
  EXPECT_DOUBLE_EQ(typed[2].value, 0);
  EXPECT_EQ(typed[2].shown, "0.00");
  EXPECT_DOUBLE_EQ(typed[3].value, 0.25) << "a decimal comma is the point";
  const std::string text = LayerText();
  EXPECT_NE(text.find("\t\t0.50,1000,\n\t\t1.00\n\t}"), std::string::npos) << text;
  EXPECT_NE(text.find("{1.00,time=1000.00}"), std::string::npos) << text;
  EXPECT_EQ(text.find("00000000"), std::string::npos) << "no 31-digit number\n" << text;
}

}  // namespace
