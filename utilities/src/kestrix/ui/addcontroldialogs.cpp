/*
 * Builds the dialogs that collect the fields of a new script control and refuses OK until those
 * fields pass their checks. TAddControlDialog holds the shared flow: Create makes the window and
 * calls the derived CreateControls, while Validate asks the derived CheckFields and then
 * FieldWindow for the place to put the focus. Input stays in the controls themselves; even the
 * picked colour is kept as a button's background. Control ids are reused between dialogs with
 * different meanings, so an event table entry has to match the ids of its own dialog.
 */
#include "addcontroldialogs.h"

#include <wx/app.h>
#include <wx/colordlg.h>
#include <wx/config.h>
#include <wx/msgdlg.h>

#include "controlinsertion.h"
#include "messagebox.h"
#include "platform/win32/shellapi.h"
#include "platform/win32/winuser.h"
#include "scripttext.h"

wxIMPLEMENT_DYNAMIC_CLASS(AddRangeSlider, wxDialog);
wxIMPLEMENT_DYNAMIC_CLASS(CAddColorPickerDlg, wxDialog);
wxIMPLEMENT_DYNAMIC_CLASS(CAddDocumentationControlDlg, wxDialog);
wxIMPLEMENT_DYNAMIC_CLASS(AddGraphDlg, wxDialog);
wxIMPLEMENT_DYNAMIC_CLASS(CAddBlendModeSelectorDlg, wxDialog);

wxBEGIN_EVENT_TABLE(CAddColorPickerDlg, wxDialog)
  EVT_BUTTON(10003, CAddColorPickerDlg::OnChooseColor)
wxEND_EVENT_TABLE()

wxBEGIN_EVENT_TABLE(AddGraphDlg, wxDialog)
  EVT_CHOICE(10002, AddGraphDlg::OnTypeSelected)
  EVT_BUTTON(10011, AddGraphDlg::OnHelp)
wxEND_EVENT_TABLE()

namespace {

// The padded label of the blend-mode and colour dialogs.
const char* const kPaddedLabel = "Label              ";

}  // namespace

// wxDialog calls this when OK is pressed and closes only on true, so returning false keeps the
// dialog open with the typed text intact. The derived check runs first; wxDialog's own validators
// get their turn once it finds no problem.
bool TAddControlDialog::Validate() {
  const TFieldProblem problem = CheckFields();
  if (!problem) return wxDialog::Validate();
  ShowMessageBox(ToWx(problem.message), _("Error"), wxOK | wxCENTRE, this);
  // FieldWindow may return null for a field the dialog does not have; the focus then stays where
  // it is.
  if (wxWindow* field = FieldWindow(problem.field)) field->SetFocus();
  return false;
}

bool TAddControlDialog::Create(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& pos,
                               const wxSize& size, long style) {
  CreateDialogWindow(this, parent, id, caption, pos, size, style);
  // A virtual call, so Create has to be run from a derived constructor or later. From this base's
  // own constructor the derived version would not be reached yet.
  CreateControls();
  FinishDialogLayout(this);
  return true;
}

void AddRangeSlider::CreateControls() {
  wxBoxSizer* column = AddDialogColumn(this);
  column->Add(new wxStaticText(this, wxID_STATIC, _("Enter values for range slider:")), 0,
              wxALIGN_CENTER_HORIZONTAL | wxALL, 5);
  wxBoxSizer* row = AddRow(column);
  AddLabel(this, row, _("Variable name"));
  mVariableNameCtrl = AddField(this, row, 10005, 120);
  row = AddRow(column);
  AddLabel(this, row, _("Label"));
  mLabelCtrl = AddField(this, row, 10001, 165);
  row = AddRow(column);
  AddLabel(this, row, _("Default value"));
  mDefaultValueCtrl = AddField(this, row, 10002, 125);
  row = AddRow(column, true);
  AddLabel(this, row, _("Low Range"));
  mLowRangeCtrl = AddField(this, row, 10003, 80);
  AddLabel(this, row, _("High Range"));
  mHighRangeCtrl = AddField(this, row, 10004, 80);
  AddButtonRow(this, column);
}

// The name is checked before the three numbers, which go to CheckSliderFields together as typed
// text. The label is not checked.
TFieldProblem AddRangeSlider::CheckFields() const {
  if (TFieldProblem problem = CheckVariableName(FromWx(mVariableNameCtrl->GetValue()))) return problem;
  return CheckSliderFields(FromWx(mDefaultValueCtrl->GetValue()), FromWx(mLowRangeCtrl->GetValue()),
                           FromWx(mHighRangeCtrl->GetValue()));
}

wxWindow* AddRangeSlider::FieldWindow(TControlField field) const {
  switch (field) {
    case TControlField::kVariableName: return mVariableNameCtrl;
    case TControlField::kLabel: return mLabelCtrl;
    case TControlField::kDefaultValue: return mDefaultValueCtrl;
    case TControlField::kLowRange: return mLowRangeCtrl;
    case TControlField::kHighRange: return mHighRangeCtrl;
    default: return nullptr;
  }
}

TFieldProblem CAddColorPickerDlg::CheckFields() const { return CheckVariableName(FromWx(mVariableNameCtrl->GetValue())); }

// Any field other than the variable name leads to the label, so this never returns null once the
// controls exist.
wxWindow* CAddColorPickerDlg::FieldWindow(TControlField field) const {
  return field == TControlField::kVariableName ? mVariableNameCtrl : mLabelCtrl;
}

// The text goes into the call as a literal that reads back as typed: nothing to refuse.
TFieldProblem CAddDocumentationControlDlg::CheckFields() const { return {}; }

// CheckFields of this dialog reports no problem, so Validate does not get as far as asking for
// this window.
wxWindow* CAddDocumentationControlDlg::FieldWindow(TControlField) const { return mLabelCtrl; }

TFieldProblem AddGraphDlg::CheckFields() const { return CheckVariableName(FromWx(mVariableNameCtrl->GetValue())); }

wxWindow* AddGraphDlg::FieldWindow(TControlField field) const {
  return field == TControlField::kVariableName ? mVariableNameCtrl : mLabelCtrl;
}

TFieldProblem CAddBlendModeSelectorDlg::CheckFields() const {
  return CheckVariableName(FromWx(mVariableNameCtrl->GetValue()));
}

wxWindow* CAddBlendModeSelectorDlg::FieldWindow(TControlField field) const {
  return field == TControlField::kVariableName ? mVariableNameCtrl : mLabelCtrl;
}

void CAddColorPickerDlg::CreateControls() {
  wxBoxSizer* column = AddDialogColumn(this);
  AddLabel(this, AddRow(column), _("Enter values for color picker:"));
  wxBoxSizer* row = AddRow(column);
  AddLabel(this, row, _("Variable Name"));
  mVariableNameCtrl = AddField(this, row, 10001, 170);
  row = AddRow(column);
  // The trailing spaces are part of the text wxGetTranslation looks up, so a translation catalogue
  // needs the entry with the same padding.
  AddLabel(this, row, wxGetTranslation(kPaddedLabel));
  mLabelCtrl = AddField(this, row, 10002, 170);
  row = AddRow(column, true);
  AddLabel(this, row, _("Default Value"));
  mColorButton = new wxButton(this, 10003, _("Choose color"), wxDefaultPosition, wxSize(175, -1));
  row->Add(mColorButton, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
  AddStaticLine(this, column);
  AddButtonRow(this, column);
}

// Lets the user pick the default colour and carries the chooser's 16 custom colours from one use
// to the next through the configuration, under custColor0 to custColor15.
void CAddColorPickerDlg::OnChooseColor(wxCommandEvent&) {
  wxConfigBase* config = wxConfigBase::Get(true);
  wxColourData data;
  data.SetChooseFull(true);
  data.SetChooseAlpha(true);
  for (int i = 0; i < 16; ++i) {
    wxString text;
    config->Read(wxString::Format("custColor%d", i), &text);
    int r = 0, g = 0, b = 0, a = 0;
    // The stored form is "r,g,b,a", such as "255,128,0,255". Numbers that are missing keep the 0
    // set above, so "10,20" gives 10, 20, 0, 0 and an absent key gives four zeros.
    if (!text.empty()) std::sscanf(text.utf8_str(), "%d,%d,%d,%d", &r, &g, &b, &a);
    data.SetCustomColour(i, wxColour(r, g, b, a));
  }
  // The button's background is where the last choice is kept, so the chooser opens on it again.
  data.SetColour(mColorButton->GetBackgroundColour());
  wxColourDialog chooser(this, &data);
  // Cancel leaves before anything is written, so the stored custom colours and the button stay as
  // they were.
  if (chooser.ShowModal() != wxID_OK) return;
  const wxColourData& chosen = chooser.GetColourData();
  for (int i = 0; i < 16; ++i) {
    const wxColour c = chosen.GetCustomColour(i);
    // A custom colour that is not set has no components to read, so it is written as "0,0,0,0".
    const int r = c.IsOk() ? c.Red() : 0, g = c.IsOk() ? c.Green() : 0, b = c.IsOk() ? c.Blue() : 0,
              a = c.IsOk() ? c.Alpha() : 0;
    config->Write(wxString::Format("custColor%d", i), wxString::Format("%d,%d,%d,%d", r, g, b, a));
  }
  config->Flush();
  mColorButton->SetBackgroundColour(chosen.GetColour());
}

void CAddDocumentationControlDlg::CreateControls() {
  wxBoxSizer* column = AddDialogColumn(this);
  wxBoxSizer* row = AddRow(column);
  AddLabel(this, row, _("Label"));
  mLabelCtrl = AddField(this, row, 10002, 240);
  AddLabel(this, AddRow(column), _("Add the description you want to have for this particle:"));
  // The multi-line style lets Enter start a new line in the description instead of pressing the
  // default button.
  mDescriptionCtrl = AddField(this, AddRow(column, true), 10001, 300, 200, wxTE_MULTILINE);
  AddStaticLine(this, column, 1);
  AddButtonRow(this, column);
}

void AddGraphDlg::CreateControls() {
  wxBoxSizer* column = AddDialogColumn(this);
  wxBoxSizer* row = AddRow(column);
  AddLabel(this, row, _("Variable Name"));
  mVariableNameCtrl = AddField(this, row, 10009, 175);
  row = AddRow(column);
  AddLabel(this, row, _("Label"));
  mLabelCtrl = AddField(this, row, 10001, 220);
  row = AddRow(column);
  AddLabel(this, row, _("Type"));
  // The order matters: OnTypeSelected turns the indexes 0, 1 and 2 into one, two and three
  // columns, and any other index into none. A new type placed before Color would need that
  // arithmetic changed.
  const wxString types[] = {_("Ordinal"), _("Vec2"), _("Vec3"), _("Color")};
  mTypeChoice = new wxChoice(this, 10002, wxDefaultPosition, wxDefaultSize, 4, types);
  mTypeChoice->SetSelection(3);
  row->Add(mTypeChoice, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);

  row = AddRow(column);
  mMinValuesText = AddLabel(this, row, _("Min Values"), 10010);
  row->Add(4, 5, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
  mMinLabelA = AddLabel(this, row, "A", 10013);
  mMinCtrlA = AddField(this, row, 10003, 40);
  mMinLabelB = AddLabel(this, row, "B", 10014);
  mMinCtrlB = AddField(this, row, 10004, 40);
  mMinLabelC = AddLabel(this, row, "C", 10015);
  mMinCtrlC = AddField(this, row, 10005, 40);
  row = AddRow(column);
  mMaxValuesText = AddLabel(this, row, _("Max Values"), 10012);
  mMaxLabelA = AddLabel(this, row, "A", 10016);
  mMaxCtrlA = AddField(this, row, 10006, 40);
  mMaxLabelB = AddLabel(this, row, "B", 10017);
  mMaxCtrlB = AddField(this, row, 10007, 40);
  mMaxLabelC = AddLabel(this, row, "C", 10018);
  mMaxCtrlC = AddField(this, row, 10008, 40);

  row = AddRow(column);
  row->Add(new wxButton(this, 10011, "?", wxDefaultPosition, wxSize(20, -1)), 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
  row->Add(60, 5, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
  auto* ok = new wxButton(this, wxID_OK, _("&OK"));
  ok->SetDefault();
  row->Add(ok, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
  row->Add(new wxButton(this, wxID_CANCEL, _("&Cancel")), 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
}

// Hides both value rows and shows again what the chosen type needs, then fits the dialog's height.
// The array holds seven windows for the minimum row and seven for the maximum row, each a title
// followed by three pairs of label and field; the index arithmetic below depends on that order.
void AddGraphDlg::OnTypeSelected(wxCommandEvent&) {
  wxWindow* const rows[] = {mMinValuesText, mMinLabelA, mMinCtrlA, mMinLabelB, mMinCtrlB, mMinLabelC, mMinCtrlC,
                            mMaxValuesText, mMaxLabelA, mMaxCtrlA, mMaxLabelB, mMaxCtrlB, mMaxLabelC, mMaxCtrlC};
  for (wxWindow* w : rows) w->Hide();
  // Ordinal shows the A columns, Vec2 adds B, Vec3 adds C; Color shows neither row.
  const int type = mTypeChoice->GetSelection();
  // No selection is -1 and falls outside the range, so it shows no columns, just as Color does.
  const int columns = type >= 0 && type <= 2 ? type + 1 : 0;
  if (columns > 0) {
    mMinValuesText->Show();
    mMaxValuesText->Show();
  }
  for (int i = 0; i < columns; ++i)
    for (int row = 0; row < 2; ++row) {
      // Skips the row's title, then two windows for each column. For Vec2 the second column (i =
      // 1) of the maximum row (row = 1) is 7 + 1 + 2 = 10, the label B, and 11, its field.
      rows[row * 7 + 1 + i * 2]->Show();
      rows[row * 7 + 2 + i * 2]->Show();
    }
  // Shorter or taller to fit the rows shown; never narrower.
  SetMinSize(wxDefaultSize);
  Layout();
  // The sizer leaves hidden windows out of its minimum and measures the client area alone, so the
  // title bar and borders are added: a minimum of 300 in a window 480 high with a client height of
  // 450 gives 330.
  const int height = GetSizer()->GetMinSize().y + (GetSize().y - GetClientSize().y);
  // The new minimum goes in before the new size. The width is taken from the current size in both
  // calls, so only the height changes.
  SetMinSize(wxSize(GetSize().x, height));
  SetSize(wxSize(GetSize().x, height));
  // Places the controls again for the final height.
  Layout();
}

// Opens the help page through the hh viewer, building its path from the program's own location.
// "C:\app\bin\editor.exe" is cut to "C:\app\bin", and the "\..\docs" added to it leads to
// "C:\app\docs". The part after "::" names the page inside the help file and the part after "#"
// the place on that page.
void AddGraphDlg::OnHelp(wxCommandEvent&) {
  std::string program = wxTheApp && wxTheApp->argc > 0 ? FromWx(wxTheApp->argv[0]) : std::string();
  const size_t cut = program.find_last_of("/\\");
  if (cut != std::string::npos) program.erase(cut);
  const std::string page = program + "\\..\\docs\\qolib.chm::marrowgate_utilities.html#kestrixgraphcontrol";
  ShellExecuteA(nullptr, "open", "hh", page.c_str(), nullptr, SW_SHOWMAXIMIZED);
}

// Uses the same ids for name and label as the colour dialog but has no default value to choose, so
// the variable name is the one field CheckFields looks at.
void CAddBlendModeSelectorDlg::CreateControls() {
  wxBoxSizer* column = AddDialogColumn(this);
  wxBoxSizer* row = AddRow(column, true);
  AddLabel(this, row, _("Variable Name"));
  mVariableNameCtrl = AddField(this, row, 10001, 150);
  row = AddRow(column);
  AddLabel(this, row, wxGetTranslation(kPaddedLabel));
  mLabelCtrl = AddField(this, row, 10002, 150);
  AddStaticLine(this, column);
  AddButtonRow(this, column);
}
