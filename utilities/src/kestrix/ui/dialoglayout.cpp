#include "dialoglayout.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/display.h>
#include <wx/statline.h>
#include <wx/toplevel.h>

#include <algorithm>
#include <memory>

bool CreateDialogWindow(wxDialog* dialog, wxWindow* parent, wxWindowID id, const wxString& caption,
                        const wxPoint& pos, const wxSize& size, long style) {
  dialog->SetExtraStyle(wxWS_EX_BLOCK_EVENTS);
  return dialog->wxDialog::Create(parent, id, caption, pos, size, style, "dialog");
}

void FinishDialogLayout(wxDialog* dialog) {
  FitControlsToText(dialog);
  if (dialog->GetSizer()) dialog->GetSizer()->SetSizeHints(dialog);
  FitWidthToTitle(dialog);
  CentreOnParentWindow(dialog);
  KeepPlacedWhenShown(dialog);
}

void CentreOnParentWindow(wxTopLevelWindow* window) {
  wxWindow* parent = window->GetParent() ? wxGetTopLevelParent(window->GetParent()) : nullptr;
  const int display = wxDisplay::GetFromWindow(parent ? parent : window);
  const wxRect screen = wxDisplay(display == wxNOT_FOUND ? 0u : unsigned(display)).GetClientArea();
  // A maximised window is the work area; its own idea of its place can miss the window
  // manager's title bar.
  const auto* top = dynamic_cast<wxTopLevelWindow*>(parent);
  wxRect around = parent && parent->IsShown() && !(top && top->IsMaximized()) ? parent->GetScreenRect() : screen;
  if (!around.Intersects(screen)) around = screen;
  wxRect placed = window->GetRect().CentreIn(around);
  // The title bar stays on the screen.
  placed.x = std::max(screen.x, std::min(placed.x, screen.GetRight() + 1 - placed.width));
  placed.y = std::max(screen.y, std::min(placed.y, screen.GetBottom() + 1 - placed.height));
  window->Move(placed.GetTopLeft());
}

void KeepPlacedWhenShown(wxTopLevelWindow* window) {
  // Until the frame is known, the window's size and its client size are one.
  if (window->GetSize() != window->GetClientSize()) return;
  const wxSize needed = window->GetClientSize();
  // The toolkit sizes and moves the window a few times on the way (once to 1 x 1): each
  // step is checked when it has been handled, until one finds the window whole and centred.
  // A few mends at most, so a window manager that will not have it is not fought.
  auto mends = std::make_shared<int>(0);
  auto check = [window, needed, mends] {
    if (*mends < 0 || !window->IsShown() || window->GetSize() == window->GetClientSize()) return;
    const wxSize client = window->GetClientSize();
    const wxSize whole(std::max(client.x, needed.x), std::max(client.y, needed.y));
    const wxPoint at = window->GetPosition();
    CentreOnParentWindow(window);
    if (whole == client && window->GetPosition() == at) {
      *mends = -1;
      return;
    }
    if (++*mends > 4) *mends = -1;
    if (whole != client) {
      window->SetMinClientSize(needed);
      window->SetClientSize(whole);
      CentreOnParentWindow(window);
    }
  };
  window->Bind(wxEVT_SIZE, [window, check](wxSizeEvent& event) {
    event.Skip();
    window->CallAfter(check);
  });
  window->Bind(wxEVT_MOVE, [window, check](wxMoveEvent& event) {
    event.Skip();
    window->CallAfter(check);
  });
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
