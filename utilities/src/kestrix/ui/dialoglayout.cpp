#include "dialoglayout.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/statline.h>
#include <wx/toplevel.h>

#include <algorithm>

bool CreateDialogWindow(wxDialog* dialog, wxWindow* parent, wxWindowID id, const wxString& caption,
                        const wxPoint& pos, const wxSize& size, long style) {
  dialog->SetExtraStyle(wxWS_EX_BLOCK_EVENTS);
  return dialog->wxDialog::Create(parent, id, caption, pos, size, style, "dialog");
}

void FinishDialogLayout(wxDialog* dialog) {
  FitControlsToText(dialog);
  if (dialog->GetSizer()) dialog->GetSizer()->SetSizeHints(dialog);
  FitWidthToTitle(dialog);
  dialog->Centre(wxBOTH);
}

void FitToText(wxWindow* control) {
  const wxSize set = control->GetMinSize(), best = control->GetBestSize();
  if (set.x >= 0 && set.x < best.x) control->SetMinSize(wxSize(best.x, set.y));
  if (set.y >= 0 && set.y < best.y) control->SetMinSize(wxSize(control->GetMinSize().x, best.y));
}

void FitControlsToText(wxWindow* parent) {
  for (wxWindow* child : parent->GetChildren()) {
    if (dynamic_cast<wxButton*>(child) || dynamic_cast<wxStaticText*>(child) || dynamic_cast<wxCheckBox*>(child))
      FitToText(child);
    if (!child->IsTopLevel()) FitControlsToText(child);
  }
}

void FitWidthToTitle(wxTopLevelWindow* window) {
  // The title bar's font is often bold and larger, and its buttons take room of their
  // own: both are guessed generously.
  const int needed = window->GetTextExtent(window->GetTitle()).x * 13 / 10 + 120;
  const wxSize min = window->GetMinSize();
  if (min.x >= needed) return;
  window->SetMinSize(wxSize(needed, min.y));
  if (window->GetSize().x < needed) window->SetSize(wxSize(needed, window->GetSize().y));
}

void FitFieldToText(wxTextCtrl* field, const wxString& widest) {
  const int needed = field->GetSizeFromTextSize(field->GetTextExtent(widest + "0").x).x;
  const wxSize set = field->GetMinSize();
  if (set.x >= needed) return;
  field->SetMinSize(wxSize(needed, set.y));
  field->SetSize(wxSize(needed, field->GetSize().y));
}

void ShowListRows(wxListBox* list, int rows) {
  // A row is the text's height plus the cell's padding above and below.
  const int needed = rows * (list->GetCharHeight() + 12) + 8;
  const wxSize set = list->GetMinSize();
  if (set.y < needed) list->SetMinSize(wxSize(set.x, needed));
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
