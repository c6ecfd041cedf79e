/*
 * Builds a dialog with the game resolutions as a one-choice list above OK and Cancel buttons.
 * Create makes the window, fills it through CreateControls and only then has the layout finished.
 * The pick is not read or stored here: it stays in the public mResolutionList.
 */
#include "resolutiondlg.h"

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "dialoglayout.h"
#include "resolution.h"
#include "scripttext.h"

wxIMPLEMENT_DYNAMIC_CLASS(CResolutionChanger, wxDialog);

bool CResolutionChanger::Create(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& pos,
                                const wxSize& size, long style) {
  CreateDialogWindow(this, parent, id, caption, pos, size, style);
  CreateControls();
  FinishDialogLayout(this);
  return true;
}

void CResolutionChanger::CreateControls() {
  auto* outer = new wxBoxSizer(wxVERTICAL);
  SetSizer(outer);
  auto* column = new wxBoxSizer(wxVERTICAL);
  outer->Add(column, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 5);
  column->Add(new wxStaticText(this, wxID_STATIC, _("Choose a new resolution"), wxDefaultPosition, wxDefaultSize, 0,
                               "staticText"),
              0, wxALIGN_CENTER_HORIZONTAL | wxALL, 5);
  wxArrayString rows;
  // Rows are shown translated but in the order of ResolutionRows, so a selection maps back by its
  // index, not by its text.
  for (const std::string& row : ResolutionRows()) rows.Add(wxGetTranslation(ToWx(row)));
  mResolutionList = new wxListBox(this, 10001, wxDefaultPosition, wxSize(150, -1), rows, wxLB_SINGLE,
                                  wxDefaultValidator, "listBox");
  // The first row starts selected, so there has to be at least one row.
  mResolutionList->SetSelection(0);
  ShowListRows(mResolutionList, int(rows.size()));
  column->Add(mResolutionList, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 5);
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  column->Add(row, 0, wxALIGN_RIGHT | wxALL, 5);
  // wxDialog itself handles wxID_OK and wxID_CANCEL, so neither button needs a handler here.
  auto* ok = new wxButton(this, wxID_OK, _("&OK"), wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator, "button");
  ok->SetDefault();
  row->Add(ok, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
  row->Add(new wxButton(this, wxID_CANCEL, _("&Cancel"), wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator,
                        "button"),
           0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
}
