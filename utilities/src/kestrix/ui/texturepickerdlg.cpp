/*
 * Builds the dialog that asks for a new texture control's variable name, label and default
 * texture, and runs the image selector behind its "..." button. That button fills the default
 * field through PickTextureName, a free function that writes its result only on success, so a
 * cancelled pick leaves the field as it was. CheckFields judges the variable name alone.
 */
#include "texturepickerdlg.h"

#include <wx/msgdlg.h>
#include <wx/valtext.h>

#include "controlinsertion.h"
#include "imageselector.h"
#include "kestrixframe.h"
#include "messagebox.h"
#include "scripttext.h"

wxIMPLEMENT_DYNAMIC_CLASS(TexturePickerDlg, wxDialog);

wxBEGIN_EVENT_TABLE(TexturePickerDlg, wxDialog)
  EVT_BUTTON(10003, TexturePickerDlg::OnPickImage)
wxEND_EVENT_TABLE()

void TexturePickerDlg::CreateControls() {
  wxBoxSizer* column = AddDialogColumn(this);
  AddLabel(this, AddRow(column, true), _("Enter values for texture picker:"));
  wxBoxSizer* row = AddRow(column);
  AddLabel(this, row, _("Variable name"));
  mVariableText = AddField(this, row, 10004, 150);
  // Script names: ASCII letters, digits and "_", whatever the locale calls a letter.
  wxTextValidator names(wxFILTER_INCLUDE_CHAR_LIST);
  names.SetCharIncludes("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_");
  // SetValidator stores a clone, so the local validator may go when this function ends.
  mVariableText->SetValidator(names);
  row = AddRow(column);
  AddLabel(this, row, _("Label"));
  mLabelText = AddField(this, row, 10001, 195);
  row = AddRow(column);
  AddLabel(this, row, _("Default value"));
  mDefaultText = AddField(this, row, 10002, 150);
  row->Add(new wxButton(this, 10003, "...", wxDefaultPosition, wxSize(25, -1)), 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
  AddButtonRow(this, column);
}

TFieldProblem TexturePickerDlg::CheckFields() const { return CheckVariableName(FromWx(mVariableText->GetValue())); }

wxWindow* TexturePickerDlg::FieldWindow(TControlField field) const {
  return field == TControlField::kVariableName ? mVariableText : mLabelText;
}

void TexturePickerDlg::OnPickImage(wxCommandEvent&) {
  std::string name;
  if (PickTextureName(this, &name)) mDefaultText->SetValue(ToWx(name));
}

bool PickTextureName(wxWindow* parent, std::string* name) {
  // What BeginDialog returns is put back as soon as the selector closes, so a flag already set on
  // entry stays set for the caller.
  const bool wasInDialog = gMainFrame ? gMainFrame->BeginDialog() : false;
  ImageSelector selector(parent, 10000, _("Image Selector"), wxDefaultPosition, wxSize(400, 300), kDialogStyle);
  selector.mRootFolder = gMainFrame ? gMainFrame->GetAssetPath() : std::string();
  const bool ok = selector.ShowModal() == wxID_OK;
  if (gMainFrame) gMainFrame->SetInDialog(wasInDialog);
  if (!ok) return false;
  const std::string chosen = selector.GetImageName();
  // A quote would end the script's quoted text early and a line break would cut it: wall"2 is
  // refused, and *name keeps its old value.
  if (chosen.find_first_of("\"\r\n") != std::string::npos) {
    ShowMessageBox(_("This texture name cannot be written into a script:\n\n") + ToWx(chosen), _("Error"),
                 wxOK | wxCENTRE, nullptr);
    return false;
  }
  *name = chosen;
  return true;
}
