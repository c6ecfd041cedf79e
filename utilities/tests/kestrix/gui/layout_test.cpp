// Layout at the default font, in the test's own process: every dialog shows each control's
// whole text, its title, all rows of its lists; the graph editor opens at its remembered
// size with room for the graph; the Properties page's number fields show their numbers
// whole.
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/listbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/timer.h>
#include <wx/wizard.h>

#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "aboutdlg.h"
#include "addchoicedialog.h"
#include "addcontroldialogs.h"
#include "dialoglayout.h"
#include "editor.h"
#include "grapheditordlg.h"
#include "inprocess.h"
#include "kestrixframe.h"
#include "newparticlewizard.h"
#include "propertiespane.h"
#include "resolutiondlg.h"
#include "scripttext.h"
#include "texturepickerdlg.h"

namespace {

using namespace kestrix_gui;
using namespace std::chrono_literals;

// Both helpers compare a control's actual size with the size the toolkit computes for its present
// text, so they mean something only once layout has settled: pump before calling them.
class LayoutTest : public EditorInProcessTest {
 protected:
  // Every shown button, label and check box below `parent` is at least as large as its
  // text needs; each that is not is named in the result.
  std::vector<std::string> CutTexts(wxWindow* parent) {
    std::vector<std::string> cut;
    for (wxWindow* child : parent->GetChildren()) {
      // A hidden control is skipped together with everything below it, because this comes before
      // the recursion.
      if (!child->IsShown()) continue;
      if (dynamic_cast<wxButton*>(child) || dynamic_cast<wxStaticText*>(child) || dynamic_cast<wxCheckBox*>(child)) {
        // Equal sizes pass. An 80x30 button "Apply" that needs 96x30 is reported as "Apply 80x30 <
        // 96x30".
        const wxSize size = child->GetSize(), best = child->GetBestSize();
        if (size.x < best.x || size.y < best.y)
          cut.push_back(FromWx(child->GetLabel()) + " " + std::to_string(size.x) + "x" + std::to_string(size.y) +
                        " < " + std::to_string(best.x) + "x" + std::to_string(best.y));
      }
      // A dialog is among its parent's children too, but it is a window with a layout of its own,
      // so it is not searched.
      if (!child->IsTopLevel()) {
        const std::vector<std::string> below = CutTexts(child);
        cut.insert(cut.end(), below.begin(), below.end());
      }
    }
    return cut;
  }
  // A text field shows its value whole: it is as wide as the toolkit says a field for
  // that text must be.
  static bool ShowsWhole(wxTextCtrl* field) {
    // The text's extent is bare glyph width; GetSizeFromTextSize adds the field's borders and
    // margins. Only widths are compared.
    return field->GetSize().x >= field->GetSizeFromTextSize(field->GetTextExtent(field->GetValue()).x).x;
  }
};

TEST_F(LayoutTest, EveryDialogShowsItsTitleAndEachControlsWholeText) {
  mFrame->SetSize(0, 0, 1280, 800);
  const long style = kDialogStyle;
  // Functions rather than dialogs, so that each dialog is built in its turn and is gone before the
  // next one is made.
  const std::vector<std::function<wxDialog*()>> makers = {
      [&] { return new CResolutionChanger(mFrame, 10000, _("Resolution Changer"), wxDefaultPosition, wxSize(400, 300), style); },
      [&] { return new AboutDlg(mFrame, 10000, _("About Kestrix"), wxDefaultPosition, wxSize(400, 300), style); },
      [&] { return new AddRangeSlider(mFrame, 10000, _("Add Range Slider"), wxDefaultPosition, wxSize(400, 300), style); },
      [&] { return new CAddColorPickerDlg(mFrame, 10000, _("Add Color Picker"), wxDefaultPosition, wxSize(400, 300), style); },
      [&] {
        return new CAddDocumentationControlDlg(mFrame, 10000, _("Add Documentation"), wxDefaultPosition, wxSize(400, 300),
                                               style);
      },
      [&] { return new AddGraphDlg(mFrame, 10000, _("Add Graph"), wxDefaultPosition, wxSize(400, 300), style); },
      [&] {
        return new CAddBlendModeSelectorDlg(mFrame, 10000, _("Add Blend Mode Selector"), wxDefaultPosition,
                                            wxSize(400, 300), style);
      },
      [&] {
        return new AddMultipleChoiceDialog(mFrame, 10000, _("Add Multiple Choice"), wxDefaultPosition, wxSize(400, 300),
                                           style);
      },
      [&] { return new TexturePickerDlg(mFrame, 10000, _("Add Texture Picker"), wxDefaultPosition, wxSize(400, 300), style); },
  };
  for (const auto& make : makers) {
    wxDialog* dialog = make();
    // Shown without a modal loop, so the checks below run straight on in this thread.
    dialog->Show();
    ASSERT_TRUE(PumpUntil([&] { return dialog->IsShownOnScreen(); })) << FromWx(dialog->GetTitle());
    PumpTicks();
    const std::string title = FromWx(dialog->GetTitle());
    // Comparing with an empty list, rather than asking whether it is empty, makes a failure print
    // each cut control with its sizes.
    EXPECT_EQ(CutTexts(dialog), std::vector<std::string>{}) << title;
    // The 100 pixels are room in the title bar beside the text: a title 150 pixels wide asks for a
    // dialog at least 250 wide.
    EXPECT_GE(dialog->GetSize().x, dialog->GetTextExtent(dialog->GetTitle()).x + 100) << title;
    if (auto* resolutions = dynamic_cast<CResolutionChanger*>(dialog)) {
      EXPECT_GE(resolutions->mResolutionList->GetCountPerPage(), 3) << "every resolution is in view";
    }
    // Destroy only queues a top-level window for deletion, so the loop must be pumped until it
    // leaves the toolkit's list. From here the pointer is compared, never followed.
    dialog->Destroy();
    EXPECT_TRUE(PumpUntil([&] { return !wxTopLevelWindows.Find(dialog); }));
  }
}

TEST_F(LayoutTest, TheWizardShowsEveryLineOfTheLongestTemplateDescription) {
  auto* wizard = new NewParticle(mFrame, 10000, wxDefaultPosition);
  WizardPage1* page = wizard->mTemplatePage;
  // With no templates the loop below would check nothing and still pass.
  ASSERT_GT(page->mTemplateList->GetCount(), 0u);
  // The wizard runs modally: a timer inside its loop selects each template in turn and,
  // once the editor's timer has ticked (the list has laid its rows out), checks it.
  const unsigned count = page->mTemplateList->GetCount();
  // `running` keeps a tick that arrives during the nested PumpTicks from starting the checks
  // again; `checked` shows afterwards that they ran to their end.
  bool checked = false, running = false;
  wxTimer timer;
  timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
    // Ticks that come before the modal loop runs do nothing and leave the timer going, so the next
    // one tries again; EndModal needs that loop.
    if (running || !wizard->IsModal() || !wizard->IsShownOnScreen()) return;
    running = true;
    timer.Stop();
    for (unsigned step = 0; step < count; ++step) {
      // Selecting from code sends no selection event, so the page's handler is called by hand with
      // an empty one.
      page->mTemplateList->SetSelection(int(step));
      wxCommandEvent select;
      page->ShowTemplateDescription(select);
      PumpTicks();
      const std::string name = FromWx(page->mTemplateList->GetString(step));
      // Rows that fit against rows there are: seven lines in a list with room for six fail. The
      // loop below checks each line's width against the client area, which leaves out borders and
      // scroll bar.
      EXPECT_GE(page->mDescriptionList->GetCountPerPage(), int(page->mDescriptionList->GetCount())) << name;
      for (unsigned line = 0; line < page->mDescriptionList->GetCount(); ++line)
        EXPECT_GE(page->mDescriptionList->GetClientSize().x,
                  page->mDescriptionList->GetTextExtent(page->mDescriptionList->GetString(line)).x)
            << name << ": " << FromWx(page->mDescriptionList->GetString(line));
    }
    EXPECT_EQ(CutTexts(page), std::vector<std::string>{});
    checked = true;
    // This is what lets RunWizard return. The checks above are EXPECTs for that reason: an ASSERT
    // would leave the handler early, with the timer stopped and the wizard still waiting.
    wizard->EndModal(wxID_CANCEL);
  });
  // Started first because RunWizard blocks; its modal loop delivers the ticks.
  timer.Start(50);
  wizard->RunWizard(page);
  EXPECT_TRUE(checked);
  wizard->Destroy();
  EXPECT_TRUE(PumpUntil([&] { return !wxTopLevelWindows.Find(wizard); }));
}

TEST_F(LayoutTest, TheGraphEditorOpensAtItsRememberedSizeWithRoomForTheGraph) {
  // The height asked for below is at least 450, so the 300 passed here must not decide the size
  // the dialog opens at.
  auto* dialog = new CGraphEditorDlg(mFrame, 10000, _("Graph Editor"), wxDefaultPosition, wxSize(400, 300), kDialogStyle);
  dialog->Show();
  ASSERT_TRUE(PumpUntil([&] { return dialog->IsShownOnScreen(); }));
  PumpTicks();
  EXPECT_LE(dialog->GetSize().x, 1000) << "as wide as its controls, not twice that";
  EXPECT_GE(dialog->GetSize().y, 450);
  // Measured apart from the dialog, whose height could all go to the other controls.
  EXPECT_GE(dialog->GetPlot()->GetSize().y, 250);
  EXPECT_EQ(CutTexts(dialog), std::vector<std::string>{});
  dialog->Destroy();
  EXPECT_TRUE(PumpUntil([&] { return !wxTopLevelWindows.Find(dialog); }));
}

TEST_F(LayoutTest, SliderEndsAndValueFieldsShowTheirNumbersWhole) {
  TEditor& editor = *mFrame->GetEditor();
  const std::string path = (mDir / "wide.lua").string();
  // The unnamed stream is closed at the end of this statement, so the file is complete before
  // LoadLayer reads it.
  std::ofstream(path, std::ios::binary) << "gBig = GUI_Slider(1400.00,\"Big\",0,12000)\n"
                                           "gSmall = GUI_Slider(0.25,\"Small\",-1000.50,1)\n";
  ASSERT_EQ(editor.GetLayers().LoadLayer(path, false), TLayerList::kLoadedEffect);
  PumpTicks();
  std::vector<wxTextCtrl*> fields;
  // A std::function, since a plain lambda could not call itself by name. Unlike CutTexts, it takes
  // hidden fields as well.
  std::function<void(wxWindow*)> collect = [&](wxWindow* parent) {
    for (wxWindow* child : parent->GetChildren()) {
      if (auto* field = dynamic_cast<wxTextCtrl*>(child)) fields.push_back(field);
      collect(child);
    }
  };
  collect(mFrame->GetProperties()->GetPanel());
  // Keeps the loop below from passing over an empty list.
  ASSERT_GE(fields.size(), 2u);
  for (wxTextCtrl* field : fields) EXPECT_TRUE(ShowsWhole(field)) << FromWx(field->GetValue());
  EXPECT_EQ(CutTexts(mFrame->GetProperties()->GetPanel()), std::vector<std::string>{});
}

}  // namespace
