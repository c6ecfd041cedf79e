#include "textureproperty.h"

#include <wx/filedlg.h>
#include <wx/filename.h>


#include <filesystem>
#include <system_error>

#include "kestrixframe.h"
#include "propertiespane.h"
#include "propertycontrols.h"
#include "propertyedit.h"
#include "scripttext.h"
#include "texturecall.h"

namespace {

std::string WorkingFolder() {
  std::error_code error;
  const std::filesystem::path path = std::filesystem::current_path(error);
  return error ? std::string(".") : path.string();
}

}  // namespace

TTextureProperty::TTextureProperty(PropertyControls& controls) : TPropertyKind(controls, kTextureKind) {}

void TTextureProperty::Reset() {
  TPropertyKind::Reset();
  mControls.clear();
}

void TTextureProperty::Connect(wxWindow& page) {
  TPropertyKind::Connect(page);
  page.Bind(wxEVT_BUTTON, &TTextureProperty::OnPickTexture, this, Kind().firstId, Kind().lastId);
  page.Bind(wxEVT_TEXT_ENTER, &TTextureProperty::OnTextEnter, this, Kind().firstId, Kind().lastId);
}

std::string TTextureProperty::LabelOf(int index) const { return Valid(index) ? mControls[size_t(index)].label : ""; }

void TTextureProperty::Add(const std::string& name, const std::string& label) {
  const int id = TakeId();
  if (id < 0) return;
  wxWindow* parent = ControlWindow();
  AddLabelRow(id, label);
  wxBoxSizer* row = AddRow();
  auto* field = new wxTextCtrl(parent, id, ToWx(TextureFieldText(name)), wxDefaultPosition, wxSize(200, -1), wxTE_PROCESS_ENTER);
  auto* button = new wxButton(parent, id, _("..."), wxDefaultPosition, wxSize(30, -1), wxBU_EXACTFIT);
  row->Add(field, 0, wxALIGN_CENTER_VERTICAL | wxLEFT | wxRIGHT, 5);
  row->Add(button, 0, wxALIGN_CENTER_VERTICAL | wxLEFT | wxRIGHT, 5);
  mControls.push_back({field, button, label});
  FinishControl();
}

void TTextureProperty::SetName(int index, const std::string& name) {
  if (Valid(index)) mControls[size_t(index)].field->ChangeValue(ToWx(name));
}

void TTextureProperty::OnPickTexture(wxCommandEvent& event) {
  const int index = IndexOf(event);
  if (!Valid(index) || !gMainFrame) return;
  const bool wasInDialog = gMainFrame->BeginDialog();
  // The images of the game folder, which is the working folder.
  const wxString root = ToWx(WorkingFolder());
  wxFileDialog dialog(mOwner.Pane().GetPanel(), _("Image Selector"), root, wxEmptyString,
                      "Images (*.png;*.jpg;*.jp2)|*.png;*.jpg;*.jp2;*.PNG;*.JPG;*.JP2", wxFD_OPEN | wxFD_FILE_MUST_EXIST);
  if (dialog.ShowModal() == wxID_OK) {
    wxFileName chosen(dialog.GetPath());
    chosen.MakeRelativeTo(root);
    chosen.ClearExt();
    std::string name = FromWx(chosen.GetFullPath(wxPATH_UNIX));
    for (char& c : name)
      if (c == '\\') c = '/';
    ApplyPickedName(index, name);
  }
  gMainFrame->SetInDialog(wasInDialog);
}

void TTextureProperty::ApplyPickedName(int index, const std::string& name) {
  TPropertyEdit* edit = &mOwner.Edit();
  if (!Valid(index) || !edit) return;
  const std::string oldName = FromWx(mControls[size_t(index)].field->GetValue());
  edit->RecordTexture(index, mControls[size_t(index)].label, oldName, name);
}

void TTextureProperty::OnTextEnter(wxCommandEvent& event) { ApplyTypedName(IndexOf(event)); }

void TTextureProperty::ApplyTypedName(int index) {
  TPropertyEdit* edit = &mOwner.Edit();
  if (!Valid(index) || !edit) return;
  const TTypedTexture typed = ParseTypedTexture(WorkingFolder(), FromWx(mControls[size_t(index)].field->GetValue()));
  // The typed path's folder becomes the working folder, when it can be entered.
  std::error_code error;
  if (!typed.folder.empty() && std::filesystem::is_directory(typed.folder, error))
    std::filesystem::current_path(typed.folder, error);
  // Undo has no name to show for a typed change: the field shows "???".
  edit->RecordTexture(index, mControls[size_t(index)].label, "???", typed.name);
}
