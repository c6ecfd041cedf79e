// The dialog in which the user picks the game resolution for the next start.
#pragma once

#include <wx/dialog.h>
#include <wx/listbox.h>

class CResolutionChanger : public wxDialog {
  wxDECLARE_DYNAMIC_CLASS(CResolutionChanger);

 public:
  CResolutionChanger() = default;
  CResolutionChanger(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& pos, const wxSize& size,
                     long style) {
    Create(parent, id, caption, pos, size, style);
  }
  bool Create(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& pos, const wxSize& size,
              long style);
  void CreateControls();
  static bool ShowToolTips() { return true; }

  wxListBox* mResolutionList = nullptr;
};
