/*
 * Keeps a row of field and button for each texture control and turns picks and typed names into
 * recorded edits. Field and button share one id, from which IndexOf finds the control's place in
 * mControls for an event of either. A pick goes through ApplyPickedName; Enter, a lost focus and
 * ApplyTyped go through ApplyName, which hands ApplyFieldName to ApplyField as a callback. Both
 * paths end in RecordTexture, with RefOf naming the call to change.
 */
#include "textureproperty.h"

#include <wx/msgdlg.h>


#include <filesystem>
#include <system_error>

#include "controlinsertion.h"
#include "dialoglayout.h"
#include "imageselector.h"
#include "kestrixframe.h"
#include "messagebox.h"
#include "propertiespane.h"
#include "propertycontrols.h"
#include "propertyedit.h"
#include "scripttext.h"
#include "texturecall.h"

namespace {

// Uses the error_code form, so a working folder that cannot be read gives "." instead of an
// exception.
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
  // Command events travel up from the child windows, so one binding on the page over the whole id
  // range serves every row.
  page.Bind(wxEVT_BUTTON, &TTextureProperty::OnPickTexture, this, Kind().firstId, Kind().lastId);
  page.Bind(wxEVT_TEXT_ENTER, &TTextureProperty::OnTextEnter, this, Kind().firstId, Kind().lastId);
}

TCallRef TTextureProperty::RefOf(int index) const {
  if (!(Valid(index))) return {};
  // Two controls may carry the same label; the occurrence tells their calls apart.
  return {mControls[size_t(index)].label, mControls[size_t(index)].occurrence};
}

void TTextureProperty::Add(const std::string& name, const std::string& label) {
  const int id = TakeId();
  // Leaves before any window is made, so no row exists without an entry in mControls.
  if (id < 0) return;
  wxWindow* parent = ControlWindow();
  AddLabelRow(id, label);
  wxBoxSizer* row = AddRow();
  // Without wxTE_PROCESS_ENTER the field would send no wxEVT_TEXT_ENTER.
  auto* field = new wxTextCtrl(parent, id, ToWx(WithoutQuotes(name)), wxDefaultPosition, wxSize(200, -1), wxTE_PROCESS_ENTER);
  auto* button = new wxButton(parent, id, _("..."), wxDefaultPosition, wxSize(30, -1), wxBU_EXACTFIT);
  FitToText(button);
  row->Add(field, 0, wxALIGN_CENTER_VERTICAL | wxLEFT | wxRIGHT, 5);
  row->Add(button, 0, wxALIGN_CENTER_VERTICAL | wxLEFT | wxRIGHT, 5);
  // Focus events do not travel up to the page, so each field needs its own binding.
  field->Bind(wxEVT_KILL_FOCUS, &TTextureProperty::OnFieldLeft, this);
  mControls.push_back({field, button, label});
  mControls.back().occurrence = NextOccurrence(label);
  mControls.back().text.shown = field->GetValue();
  FinishControl();
}

void TTextureProperty::SetName(int index, const std::string& name) {
  if (Valid(index)) ShowInField(mControls[size_t(index)].field, mControls[size_t(index)].text, ToWx(name));
}

void TTextureProperty::ApplyTyped() {
  for (int index = 0; index < GetCount(); ++index) ApplyName(index, TApplyBy::kLeaving);
}

void TTextureProperty::OnPickTexture(wxCommandEvent& event) {
  const int index = IndexOf(event);
  if (!Valid(index) || !gMainFrame) return;
  // From here on each way out must hand wasInDialog back, the early return included.
  const bool wasInDialog = gMainFrame->BeginDialog();
  if (!gMainFrame->IsGameFolderValid()) {
    ShowMessageBox(_("Invalid game folder set.\n\nPlease select a game folder."), _("ERROR"), wxOK | wxCENTRE, nullptr);
    wxCommandEvent choose;
    // The handler is called directly with an empty event; whether a folder was chosen shows only
    // in the second IsGameFolderValid.
    gMainFrame->ChooseGameFolder(choose);
    if (!gMainFrame->IsGameFolderValid()) {
      ShowMessageBox(_("Invalid game folder still not set.\n\nAborting."), _("ERROR"), wxOK | wxCENTRE, nullptr);
      gMainFrame->SetInDialog(wasInDialog);
      return;
    }
  }
  ImageSelector selector(mOwner.Pane().GetPanel(), 10000, _("Image Selector"), wxDefaultPosition, wxSize(400, 300),
                         wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxRESIZE_BORDER | wxTAB_TRAVERSAL);
  selector.mRootFolder = gMainFrame->GetAssetPath();
  if (selector.ShowModal() == wxID_OK) {
    std::string name = selector.GetImageName();
    // Names are written with "/": walls\brick becomes walls/brick.
    for (char& c : name)
      if (c == '\\') c = '/';
    ApplyPickedName(index, name);
  }
  gMainFrame->SetInDialog(wasInDialog);
}

void TTextureProperty::ApplyPickedName(int index, const std::string& name) {
  TPropertyEdit* edit = &mOwner.Edit();
  if (!Valid(index) || !edit) return;
  // The old name is whatever the field shows now, so it is read before the edit is recorded.
  const std::string oldName = FromWx(mControls[size_t(index)].field->GetValue());
  edit->RecordTexture(index, RefOf(index), oldName, name);
}

void TTextureProperty::OnTextEnter(wxCommandEvent& event) { ApplyTypedName(IndexOf(event)); }

void TTextureProperty::OnFieldLeft(wxFocusEvent& event) {
  // Skipped so that the native control still handles its own loss of focus.
  event.Skip();
  // A field of a page being replaced has no control any more.
  const int index = IndexOf(event);
  // A valid index is not enough, as an old field's id may match a new control; the field itself is
  // compared.
  if (Valid(index) && mControls[size_t(index)].field == event.GetEventObject()) ApplyName(index, TApplyBy::kLeaving);
}

void TTextureProperty::ApplyTypedName(int index) { ApplyName(index, TApplyBy::kKey); }

void TTextureProperty::ApplyName(int index, TApplyBy by) {
  if (!Valid(index)) return;
  TControl& control = mControls[size_t(index)];
  // The lambda holds index by reference, so it may run only during this call.
  ApplyField(control.field, control.text, by, [&] { ApplyFieldName(index); });
}

void TTextureProperty::ApplyFieldName(int index) {
  TPropertyEdit* edit = &mOwner.Edit();
  if (!Valid(index) || !edit) return;
  const TTypedTexture typed = ParseTypedTexture(WorkingFolder(), FromWx(mControls[size_t(index)].field->GetValue()));
  // The typed path's folder becomes the working folder, when it can be entered.
  std::error_code error;
  // A folder that is missing or cannot be entered leaves the working folder alone, and the name is
  // still recorded. The change holds for the whole process, and the next typed name is parsed
  // against it.
  if (!typed.folder.empty() && std::filesystem::is_directory(typed.folder, error))
    std::filesystem::current_path(typed.folder, error);
  // Undo has no name to show for a typed change: the field shows "???".
  edit->RecordTexture(index, RefOf(index), "???", typed.name);
}
