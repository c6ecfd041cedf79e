// The about box: our own picture, the version line, the product lines, a link to the
// developer site and the licence notices of the libraries the program links.
#pragma once

#include <wx/dialog.h>
#include <wx/stattext.h>

class AboutDlg : public wxDialog {
  wxDECLARE_DYNAMIC_CLASS(AboutDlg);

 public:
  AboutDlg() = default;
  AboutDlg(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& pos, const wxSize& size,
           long style) {
    Create(parent, id, caption, pos, size, style);
  }
  bool Create(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& pos, const wxSize& size,
              long style);
  void CreateControls();
  static wxBitmap GetBitmapResource(const wxString& name);

  wxStaticText* mVersionText = nullptr;
};
