/*
 * Forwards the model's notices to the layers pane and the Properties pane, and puts its questions
 * and reports to the user in modal boxes. Notices go straight to the pane concerned, and values
 * for single controls are dropped while the Properties pane has no controls object. The boxes
 * share one order: mark the main frame as being in a dialog, hold a TPause, wait for the answer,
 * then put the frame's earlier state back. A box closed without a choice takes the answer that
 * changes nothing.
 */
#include "editorwindows.h"

#include <wx/choicdlg.h>
#include <wx/msgdlg.h>

#include "commandlimit.h"
#include "kestrixframe.h"
#include "layerspane.h"
#include "messagebox.h"
#include "propertiespane.h"
#include "propertycontrols.h"
#include "scripttext.h"

void TEditorWindows::LayersChanged() { mLayers->Sync(); }

void TEditorWindows::RebuildProperties() { mProperties->Rebuild(); }

// The index is not used: the page is chosen by what the control sizer holds at the moment of the
// call, so the pane must already be rebuilt for the new layer.
void TEditorWindows::LayerSelected(int) {
  // A layer without controls shows its script.
  if (mProperties->GetControlSizer()->IsEmpty()) mProperties->ShowScriptPage();
  else mProperties->ShowPropertiesPage();
}

// GetControls() may give null; the value is then dropped, here and in the four setters below.
void TEditorWindows::SetSliderControl(int control, int position, float value) {
  if (PropertyControls* controls = mProperties->GetControls()) controls->SetSliderControl(control, position, value);
}
void TEditorWindows::SetAlphaControl(int control, int alpha) {
  if (PropertyControls* controls = mProperties->GetControls()) controls->SetAlphaControl(control, alpha);
}
void TEditorWindows::SetTextureControl(int control, const std::string& name) {
  if (PropertyControls* controls = mProperties->GetControls()) controls->SetTextureControl(control, name);
}
void TEditorWindows::SetColorControl(int control, int r, int g, int b, int a) {
  if (PropertyControls* controls = mProperties->GetControls()) controls->SetColorControl(control, r, g, b, a);
}
void TEditorWindows::SetChoiceControl(int control, int row) {
  if (PropertyControls* controls = mProperties->GetControls()) controls->SetChoiceControl(control, row);
}

namespace {

// A warning whose Yes button does the save the question is about and whose No cancels it.
bool AskBeforeSave(const std::string& question, const wxString& caption, const wxString& yes) {
  // The earlier state is kept and put back after the box, so a question asked from within another
  // dialog does not end that dialog's state.
  const bool was = gMainFrame ? gMainFrame->BeginDialog() : false;
  // Lives until the function returns, so it spans the whole wait for the user.
  const TCommandLimit::TPause asking;
  wxMessageDialog dialog(nullptr, MessageBoxText(ToWx(question)), caption, wxYES_NO | wxNO_DEFAULT | wxICON_WARNING | wxCENTRE);
  // Only the labels change: the button reading Cancel still ends the box with wxID_NO, and being
  // the default it is what Enter presses.
  dialog.SetYesNoLabels(yes, _("&Cancel"));
  const bool go = dialog.ShowModal() == wxID_YES;
  if (gMainFrame) gMainFrame->SetInDialog(was);
  return go;
}

}  // namespace

bool TEditorWindows::ConfirmOverwriteChanged(const std::string& path) {
  return AskBeforeSave("The file [" + path +
                           "] was changed by another program since it was loaded or saved here.\n\n"
                           "Overwrite it with the text in the editor?",
                       _("File changed on disk"), _("&Overwrite"));
}

bool TEditorWindows::ConfirmSaveOverLayers(const std::string& question) {
  return AskBeforeSave(question, _("File open in another layer"), _("&Save"));
}

// ShowMessageBox answers with wxYES, whereas ShowModal in the other questions gives wxID_YES; the
// two constants differ and must not be swapped.
bool TEditorWindows::ConfirmReplaceFiles(const std::string& caption, const std::string& question) {
  const bool was = gMainFrame ? gMainFrame->BeginDialog() : false;
  const TCommandLimit::TPause asking;
  const bool replace =
      ShowMessageBox(ToWx(question), ToWx(caption), wxYES_NO | wxNO_DEFAULT | wxCENTRE, gMainFrame) == wxYES;
  if (gMainFrame) gMainFrame->SetInDialog(was);
  return replace;
}

// No is the default and leads back to choosing a name; Cancel or closing the box gives kCancel.
TReplaceAnswer TEditorWindows::AskReplaceForNewEffect(const std::string& question) {
  const bool was = gMainFrame ? gMainFrame->BeginDialog() : false;
  const TCommandLimit::TPause asking;
  wxMessageDialog dialog(nullptr, MessageBoxText(ToWx(question)), _("New System"),
                         wxYES_NO | wxCANCEL | wxNO_DEFAULT | wxICON_WARNING | wxCENTRE);
  const int answer = dialog.ShowModal();
  if (gMainFrame) gMainFrame->SetInDialog(was);
  if (answer == wxID_YES) return TReplaceAnswer::kReplace;
  return answer == wxID_NO ? TReplaceAnswer::kOtherName : TReplaceAnswer::kCancel;
}

// Without wxNO_DEFAULT, Enter saves. Only an explicit No discards; closing the box gives kCancel.
TSaveAnswer TEditorWindows::AskSaveChanges(const std::string&, const std::string& question) {
  const bool was = gMainFrame ? gMainFrame->BeginDialog() : false;
  const TCommandLimit::TPause asking;
  wxMessageDialog dialog(nullptr, MessageBoxText(ToWx(question)), _("Save changes?"), wxYES_NO | wxCANCEL | wxCENTRE);
  const int answer = dialog.ShowModal();
  if (gMainFrame) gMainFrame->SetInDialog(was);
  if (answer == wxID_YES) return TSaveAnswer::kSave;
  return answer == wxID_NO ? TSaveAnswer::kDiscard : TSaveAnswer::kCancel;
}

// The rows are added in the order of layers, so the result indexes that vector: the second row
// gives 1, and a cancel gives -1.
int TEditorWindows::ChooseTextToKeep(const std::string& question, const std::vector<std::string>& layers) {
  const bool was = gMainFrame ? gMainFrame->BeginDialog() : false;
  const TCommandLimit::TPause asking;
  wxArrayString choices;
  for (const std::string& layer : layers) choices.Add(ToWx(layer));
  wxSingleChoiceDialog dialog(nullptr, MessageBoxText(ToWx(question)), _("One file, several layers"), choices);
  const int chosen = dialog.ShowModal() == wxID_OK ? dialog.GetSelection() : -1;
  if (gMainFrame) gMainFrame->SetInDialog(was);
  return chosen;
}

// Without a main frame nothing is asked and the save counts as not done.
bool TEditorWindows::SaveUnderChosenName(int index) { return gMainFrame && gMainFrame->SaveLayerAsChosen(index); }

namespace {

void ShowReport(const std::string& text, const wxString& caption, long icon) {
  // The timer leaves the engine alone while the box is up.
  const bool was = gMainFrame ? gMainFrame->BeginDialog() : false;
  const TCommandLimit::TPause telling;
  ShowMessageBox(ToWx(text), caption, wxOK | icon | wxCENTRE, nullptr);
  if (gMainFrame) gMainFrame->SetInDialog(was);
}

}  // namespace

void TEditorWindows::ReportError(const std::string& text) { ShowReport(text, _("Error"), wxICON_ERROR); }

void TEditorWindows::ReportWarning(const std::string& text) { ShowReport(text, _("Warning"), wxICON_WARNING); }
