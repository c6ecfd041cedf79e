#include "dialoglayout.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/display.h>
#include <wx/scrolwin.h>
#include <wx/statline.h>
#include <wx/toplevel.h>

#include <algorithm>
#include <memory>

#include "toolkitsize.h"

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

namespace {

wxWindow* ParentWindow(wxTopLevelWindow* window) {
  return window->GetParent() ? wxGetTopLevelParent(window->GetParent()) : nullptr;
}

// The work area of the screen that shows the window's parent (or the window).
wxRect ScreenOf(wxTopLevelWindow* window) {
  wxWindow* parent = ParentWindow(window);
  const int display = wxDisplay::GetFromWindow(parent ? parent : window);
  return wxDisplay(display == wxNOT_FOUND ? 0u : unsigned(display)).GetClientArea();
}

// Moves the window's top-left corner to `at`, its title bar on the screen.
void MoveOnScreen(wxTopLevelWindow* window, const wxRect& screen, wxPoint at) {
  const wxSize size = window->GetSize();
  at.x = std::max(screen.x, std::min(at.x, screen.GetRight() + 1 - size.x));
  at.y = std::max(screen.y, std::min(at.y, screen.GetBottom() + 1 - size.y));
  window->Move(at);
}

}  // namespace

void CentreOnParentWindow(wxTopLevelWindow* window) {
  wxWindow* parent = ParentWindow(window);
  const wxRect screen = ScreenOf(window);
  // A maximised window is the work area; its own idea of its place can miss the window
  // manager's title bar.
  const auto* top = dynamic_cast<wxTopLevelWindow*>(parent);
  wxRect around = parent && parent->IsShown() && !(top && top->IsMaximized()) ? parent->GetScreenRect() : screen;
  if (!around.Intersects(screen)) around = screen;
  MoveOnScreen(window, screen, window->GetRect().CentreIn(around).GetTopLeft());
}

void KeepOnScreen(wxTopLevelWindow* window, const wxPoint& at) { MoveOnScreen(window, ScreenOf(window), at); }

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

namespace {

// The rows' height as ShowListRows guesses it.
int GuessedRowsHeight(wxListBox* list, int rows) { return rows * (list->GetCharHeight() + 12) + 8; }

// The height of all the list's rows as the toolkit lays them out, and the height of the
// list around the part that shows them (its frame); 0 until it has laid them out (the list
// is on the screen). The list's own best size guesses a row as the text and a little.
int LaidOutRowsHeight(wxListBox* list, int* frame) {
  int least = 0, natural = 0;
  if (!ToolkitPreferredHeight(list->m_treeview, &least, &natural)) return 0;
  const int shown = ToolkitAllocatedHeight(list->m_treeview);
  if (shown <= 1) return 0;
  *frame = std::max(0, list->GetSize().y - shown);
  return natural;
}

void SetListHeight(wxListBox* list, int height) {
  if (list->GetMinSize().y == height) return;
  list->SetMinSize(wxSize(list->GetMinSize().x, height));
  if (auto* scrolled = dynamic_cast<wxScrolledWindow*>(list->GetParent())) scrolled->FitInside();
  list->GetParent()->Layout();
}

}  // namespace

void ShowListRows(wxListBox* list, int rows) {
  // A row is the text's height plus the cell's padding above and below.
  const int needed = GuessedRowsHeight(list, rows);
  const wxSize set = list->GetMinSize();
  if (set.y < needed) list->SetMinSize(wxSize(set.x, needed));
}

void ShowEveryListRow(wxListBox* list, int most) {
  struct TSeen {
    int guessed = -1, measured = -1;  // the row counts last sized for
  };
  auto seen = std::make_shared<TSeen>();
  list->Bind(wxEVT_IDLE, [list, most, seen](wxIdleEvent& event) {
    event.Skip();
    const int count = int(list->GetCount()), rows = std::max(1, std::min(count, most));
    if (count != seen->guessed) {
      seen->guessed = count;
      seen->measured = -1;
      SetListHeight(list, GuessedRowsHeight(list, rows));
    }
    if (seen->measured == count || !list->IsShownOnScreen() || count == 0) return;
    int frame = 0;
    const int laidOut = LaidOutRowsHeight(list, &frame);
    if (laidOut <= 0) return;
    seen->measured = count;
    SetListHeight(list, (laidOut * rows + count - 1) / count + frame);
  });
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
