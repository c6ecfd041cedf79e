#include "dialoglayout.h"

#include <wx/button.h>
#include <wx/statline.h>

bool CreateDialogWindow(wxDialog* dialog, wxWindow* parent, wxWindowID id, const wxString& caption,
                        const wxPoint& pos, const wxSize& size, long style) {
  dialog->SetExtraStyle(wxWS_EX_BLOCK_EVENTS);
  return dialog->wxDialog::Create(parent, id, caption, pos, size, style, "dialog");
}

void FinishDialogLayout(wxDialog* dialog) {
  if (dialog->GetSizer()) dialog->GetSizer()->SetSizeHints(dialog);
  dialog->Centre(wxBOTH);
}

wxBoxSizer* AddDialogColumn(wxDialog* dialog) {
  auto* outer = new wxBoxSizer(wxVERTICAL);
  dialog->SetSizer(outer);
  auto* column = new wxBoxSizer(wxVERTICAL);
  outer->Add(column, 1, wxALIGN_CENTER_HORIZONTAL | wxALL, 5);
  return column;
}

wxBoxSizer* AddRow(wxBoxSizer* column, bool centred) {
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  column->Add(row, 0, (centred ? wxALIGN_CENTER_HORIZONTAL : wxALIGN_LEFT) | wxALL, 5);
  return row;
}

wxStaticText* AddLabel(wxWindow* parent, wxSizer* row, const wxString& text, wxWindowID id) {
  auto* label = new wxStaticText(parent, id, text);
  row->Add(label, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
  return label;
}

wxTextCtrl* AddField(wxWindow* parent, wxSizer* row, wxWindowID id, int width, int height, long style) {
  auto* field = new wxTextCtrl(parent, id, wxEmptyString, wxDefaultPosition, wxSize(width, height), style);
  row->Add(field, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
  return field;
}

void AddStaticLine(wxWindow* parent, wxBoxSizer* column, int proportion) {
  column->Add(new wxStaticLine(parent, wxID_STATIC, wxDefaultPosition, wxDefaultSize, wxLI_HORIZONTAL), proportion,
              wxEXPAND | wxALL, 5);
}

void AddButtonRow(wxWindow* parent, wxBoxSizer* column) {
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  column->Add(row, 0, wxALIGN_RIGHT | wxALL, 5);
  auto* ok = new wxButton(parent, wxID_OK, _("&OK"));
  ok->SetDefault();
  row->Add(ok, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
  row->Add(new wxButton(parent, wxID_CANCEL, _("&Cancel")), 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
}
