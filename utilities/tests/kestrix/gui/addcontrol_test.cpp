// The add-control commands under a virtual display, in the test's own process: their
// dialogs refuse, with a message and staying open, fields that would write a script that
// no longer runs, and what they accept goes in as literals the script reads back.
#include <wx/button.h>
#include <wx/display.h>
#include <wx/timer.h>

#include <algorithm>
#include <fstream>

#include "addchoicedialog.h"
#include "addcontroldialogs.h"
#include "choiceproperty.h"
#include "editor.h"
#include "guiharness.h"
#include "inprocess.h"
#include "kestrixframe.h"
#include "mgcanvas.h"
#include "propertiespane.h"
#include "propertycontrols.h"
#include "scripteditor.h"
#include "sliderproperty.h"

namespace {

using namespace kestrix_gui;
using namespace std::chrono_literals;

const char* const kHashLineEffect =
    "#!kestrix effect\n"
    "SetNumParticles(400)\npPosition:Init(dLocus)\nfunction Update(s) CreateParticles(1) end\n";

class AddControlFieldsTest : public EditorInProcessTest {
 protected:
  TEditor& Editor() { return *mFrame->GetEditor(); }
  std::string LayerText() { return Editor().GetLayers().Get(Editor().GetLayers().GetSelected()).text; }

  void LoadEffect() {
    const std::string path = (mDir / "add.lua").string();
    std::ofstream(path, std::ios::binary) << kHashLineEffect;
    ASSERT_EQ(Editor().GetLayers().LoadLayer(path, false), TLayerList::kLoadedEffect);
    ASSERT_TRUE(PumpTicks());
  }

  // Runs the frame's command; each time its dialog D shows, the next step gets it and
  // must end it (OK or Cancel); showings beyond the steps are cancelled. The number of
  // showings handled. A step that leaves the dialog shown, or a command that is still in a
  // modal window after a minute, fails the test instead of holding it.
  template <class D>
  size_t RunCommand(int id, const std::vector<std::function<void(D&)>>& steps) {
    size_t showing = 0;
    bool handling = false;
    wxTimer watcher;
    watcher.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
      if (handling || !ModalDialog<D>()) return;
      handling = true;
      PumpUntil([] {
        D* dialog = ModalDialog<D>();
        return !dialog || dialog->IsShownOnScreen();
      });
      // The dialog's loop ends with its showing, so a dialog modal on a later tick is the next
      // showing even when no tick came between the two (a message box between two
      // showings may be answered before this timer's next tick).
      if (D* dialog = ModalDialog<D>()) {
        const size_t step = showing++;
        if (step < steps.size())
          steps[step](*dialog);
        else
          Press(*dialog, wxID_CANCEL);
        if (dialog->IsModal()) {
          ADD_FAILURE() << "step " << step << " left the dialog open: cancelled";
          dialog->EndModal(wxID_CANCEL);
        }
      }
      handling = false;
    });
    watcher.Start(50);
    {
      const ModalDeadline deadline("the command " + std::to_string(id), 60s);
      wxCommandEvent command(wxEVT_MENU, id);
      mFrame->ProcessWindowEvent(command);
    }
    watcher.Stop();
    PumpTicks();
    return showing;
  }

  // The button's click, as the toolkit sends it.
  static void Press(wxDialog& dialog, wxWindowID button) {
    wxCommandEvent click(wxEVT_BUTTON, button);
    click.SetEventObject(dialog.FindWindow(button));
    dialog.FindWindow(button)->ProcessWindowEvent(click);
  }
  // OK that the dialog refuses with a message box: the box's text when one came and the
  // dialog stays shown, else "".
  std::string Refusal(wxDialog& dialog) {
    MessageBoxCloser box;
    Press(dialog, wxID_OK);
    PumpTicks();
    return box.Closed() && dialog.IsShown() ? box.Text() : "";
  }
};

TEST_F(AddControlFieldsTest, TheRangeSliderDialogRefusesFieldsThatWouldBreakTheScript) {
  LoadEffect();
  ScriptEditor* page = mFrame->GetProperties()->GetScriptEditor();
  const int at = int(LayerText().find("400"));
  page->SetSelection(at, at + 3);
  std::vector<std::string> refusals;
  std::string shownValue;
  const size_t showings = RunCommand<AddRangeSlider>(10059, {[&](AddRangeSlider& d) {
    shownValue = std::string(d.mDefaultValueCtrl->GetValue().utf8_str());
    // The selected 400 is outside the proposed range 0..100.
    refusals.push_back(Refusal(d));
    d.mDefaultValueCtrl->SetValue("40");
    d.mVariableNameCtrl->SetValue("my var");
    refusals.push_back(Refusal(d));
    d.mVariableNameCtrl->SetValue("gCount");
    d.mLowRangeCtrl->SetValue("100");
    d.mHighRangeCtrl->SetValue("0");
    refusals.push_back(Refusal(d));
    d.mLowRangeCtrl->SetValue("0");
    d.mHighRangeCtrl->SetValue("1000");
    d.mLabelCtrl->SetValue("Count \"max\"");
    Press(d, wxID_OK);
  }});
  EXPECT_EQ(showings, 1u);
  EXPECT_EQ(shownValue, "400") << "the selection is the proposed value";
  ASSERT_EQ(refusals.size(), 3u);
  EXPECT_NE(refusals[0].find("Default value must lie within the range 0 to 100 (it is 400)"), std::string::npos)
      << refusals[0];
  EXPECT_NE(refusals[1].find("Variable name must be a script name"), std::string::npos) << refusals[1];
  EXPECT_NE(refusals[2].find("Low Range must be below the High Range"), std::string::npos) << refusals[2];
  const std::string expected = "#!kestrix effect\ngCount = GUI_Slider(\n\t40,\n\t\"Count \\\"max\\\"\",\n\t0,1000);\n\n"
                               "SetNumParticles(gCount)\n";
  EXPECT_EQ(LayerText().substr(0, expected.size()), expected) << LayerText();
  ASSERT_TRUE(PumpUntil([&] { return mFrame->GetProperties()->GetControls()->Sliders().GetCount() == 1; }));
  EXPECT_EQ(mFrame->GetProperties()->GetControls()->Sliders().Get(0).label, "Count \"max\"");
  EXPECT_EQ(mFrame->GetCanvas()->GetPreview()->GetErrorText(), "No Error");

  // The same label again: the command says so and shows the dialog again.
  const std::string before = LayerText();
  page->SetSelection(0, 0);
  // The command's message comes once the dialog has closed: the closer outlives it.
  MessageBoxCloser box;
  const size_t again = RunCommand<AddRangeSlider>(
      10059, {[&](AddRangeSlider& d) {
                d.mLabelCtrl->SetValue("Count \"max\"");
                d.mDefaultValueCtrl->SetValue("1");
                Press(d, wxID_OK);
              },
              [&](AddRangeSlider& d) { Press(d, wxID_CANCEL); }});
  const bool labelRefused = box.Text().find("already used") != std::string::npos;
  EXPECT_TRUE(labelRefused) << box.Text();
  EXPECT_EQ(again, 2u) << "shown again after the message";
  EXPECT_EQ(LayerText(), before);
}

TEST_F(AddControlFieldsTest, ChoiceAndDocDialogsWriteCallsThatRun) {
  LoadEffect();
  std::string noRows;
  RunCommand<AddMultipleChoiceDialog>(10061, {[&](AddMultipleChoiceDialog& d) {
    noRows = Refusal(d);
    d.mNewDescriptionCtrl->SetValue("Say \"big\"");
    d.mNewValueCtrl->SetValue("2");
    Press(d, 10006);  // Add
    Press(d, wxID_OK);
  }});
  EXPECT_NE(noRows.find("needs at least one row"), std::string::npos) << noRows;
  EXPECT_NE(LayerText().find("{ description=\"Say \\\"big\\\"\", value=2}"), std::string::npos) << LayerText();
  RunCommand<CAddDocumentationControlDlg>(10070, {[&](CAddDocumentationControlDlg& d) {
    d.mDescriptionCtrl->SetValue("Use t[a[1]] here]]");
    d.mLabelCtrl->SetValue("About");
    Press(d, wxID_OK);
  }});
  EXPECT_NE(LayerText().find("GUI_Doc(\n\t\"Use t[a[1]] here]]\",\n\t\"About\");"), std::string::npos) << LayerText();
  EXPECT_EQ(LayerText().substr(0, 17), "#!kestrix effect\n") << "the calls go in after the skipped first line";
  PumpTicks();
  EXPECT_EQ(mFrame->GetCanvas()->GetPreview()->GetErrorText(), "No Error");
}

// The choice the blend-mode command adds shows each of its five rows whole, the chosen
// first one ("Normal") at the top: nothing of the list is scrolled out of sight.
TEST_F(AddControlFieldsTest, TheBlendModeChoiceShowsEveryRowWhole) {
  LoadEffect();
  RunCommand<CAddBlendModeSelectorDlg>(10026, {[&](CAddBlendModeSelectorDlg& d) { Press(d, wxID_OK); }});
  PropertyControls& controls = *mFrame->GetProperties()->GetControls();
  ASSERT_TRUE(PumpUntil([&] { return controls.Choices().GetCount() == 1; }));
  DockPaneLeft("Properties");
  wxListBox* list = controls.Choices().Get(0).list;
  // The list's rows are known once the toolkit has given it its place.
  PumpUntil([&] { return list->IsShownOnScreen() && list->GetCountPerPage() >= 5; }, 10s);
  ASSERT_EQ(list->GetCount(), 5u);
  EXPECT_EQ(list->GetSelection(), 0);
  EXPECT_EQ(list->GetTopItem(), 0);
  EXPECT_GE(list->GetCountPerPage(), 5) << "rows shown whole in a list " << list->GetClientSize().y << " pixels high";
  // Each row answers at a point of its own, the last one's inside the list.
  const int x = list->GetClientSize().x / 2;
  std::vector<int> rowAt;
  for (int y = 0; y < list->GetClientSize().y; ++y)
    if (const int row = list->HitTest(x, y); row != wxNOT_FOUND && (rowAt.empty() || rowAt.back() != row))
      rowAt.push_back(row);
  EXPECT_EQ(rowAt, (std::vector<int>{0, 1, 2, 3, 4}));
  SavePng(TakeShot(mDir / "choice.ppm"), mDir / "choice.png");
}

// A refusal that quotes a 300-character label opens a box that fits on the screen, and
// the label is still all there to read.
TEST_F(AddControlFieldsTest, AMessageQuotingALongLabelFitsOnTheScreen) {
  LoadEffect();
  const std::string label(300, 'W');
  RunCommand<AddRangeSlider>(10059, {[&](AddRangeSlider& d) {
    d.mLabelCtrl->SetValue(label);
    d.mDefaultValueCtrl->SetValue("1");
    Press(d, wxID_OK);
  }});
  ASSERT_TRUE(PumpUntil([&] { return mFrame->GetProperties()->GetControls()->Sliders().GetCount() == 1; }));
  MessageBoxCloser box;
  RunCommand<AddRangeSlider>(10059, {[&](AddRangeSlider& d) {
                                       d.mLabelCtrl->SetValue(label);
                                       d.mVariableNameCtrl->SetValue("gOther");
                                       d.mDefaultValueCtrl->SetValue("1");
                                       Press(d, wxID_OK);
                                     },
                                     [&](AddRangeSlider& d) { Press(d, wxID_CANCEL); }});
  ASSERT_NE(box.Text().find("already used"), std::string::npos) << box.Text();
  const wxRect screen = wxDisplay(0u).GetClientArea();
  EXPECT_GT(box.Width(), 0);
  EXPECT_LE(box.Width(), screen.width * 2 / 3) << "the box's width";
  EXPECT_LE(box.Height(), screen.height * 2 / 3) << "the box's height";
  std::string joined = box.Text();
  joined.erase(std::remove(joined.begin(), joined.end(), '\n'), joined.end());
  EXPECT_NE(joined.find("\"" + label + "\""), std::string::npos) << box.Text();
}

}  // namespace
