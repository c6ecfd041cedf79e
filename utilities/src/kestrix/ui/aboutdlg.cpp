/*
 * Builds the about box as one centred column that ends in the credits list and the OK button.
 * Create makes the window first, because the controls need it as their parent, then CreateControls
 * fills it, and the layout is finished last, when the contents are known. The controls and sizers
 * belong to the dialog once added, so wxWidgets deletes them with it and nothing here frees them.
 * Credit text stays in std::string sections until CreditLines has turned them into lines for the
 * list box.
 */
#include "aboutdlg.h"

#include <wx/button.h>
#include <wx/hyperlink.h>
#include <wx/listbox.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/statline.h>
#include <wx/stc/stc.h>

#include "credits.h"
#include "platform/win32/shellapi.h"
#include "platform/win32/winuser.h"
#include "dialoglayout.h"
#include "scripttext.h"
#include "toolbarimages.h"

wxIMPLEMENT_DYNAMIC_CLASS(AboutDlg, wxDialog);

bool AboutDlg::Create(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& pos, const wxSize& size,
                      long style) {
  CreateDialogWindow(this, parent, id, caption, pos, size, style);
  CreateControls();
  FinishDialogLayout(this);
  return true;
}

// Knows a single name; any other gives a null bitmap, which callers have to test with IsOk before
// they use its size.
wxBitmap AboutDlg::GetBitmapResource(const wxString& name) {
  if (name == "bitmaps/about_screen.jpg") return PictureBitmap("about");
  return wxNullBitmap;
}

void AboutDlg::CreateControls() {
  auto* outer = new wxBoxSizer(wxVERTICAL);
  SetSizer(outer);
  auto* column = new wxBoxSizer(wxVERTICAL);
  outer->Add(column, 0, wxALL | wxALIGN_CENTER_HORIZONTAL, 5);
  const auto add = [&](wxWindow* w, int flags, int border) { column->Add(w, 0, flags, border); };
  const int centred = wxALL | wxALIGN_CENTER_HORIZONTAL;
  // The held picture is larger than its place: shown whole, at the place's width.
  wxBitmap picture = GetBitmapResource("bitmaps/about_screen.jpg");
  // Without a valid picture there is no width to divide by, so the scaling is skipped and the
  // control is made with the null bitmap. The height follows the width in whole numbers: a 620 x
  // 400 picture becomes 310 x 200, since 310 * 400 / 620 is 200.
  if (picture.IsOk())
    picture = wxBitmap(picture.ConvertToImage().Scale(310, 310 * picture.GetHeight() / picture.GetWidth(),
                                                      wxIMAGE_QUALITY_HIGH));
  add(new wxStaticBitmap(this, wxID_STATIC, picture, wxDefaultPosition, wxSize(310, 260)), centred, 5);
  mVersionText = new wxStaticText(this, 10003, _("Version"));
  add(mVersionText, centred, 0);
  column->Add(5, 5, 0, centred, 5);
  add(new wxStaticText(this, wxID_STATIC,
                       wxGetTranslation(ToWx("Kestrix particle effect editor, Copyright \xC2\xA9 2026 the Kestrix authors"))),
      centred, 5);
  column->Add(new wxStaticLine(this, wxID_STATIC, wxDefaultPosition, wxDefaultSize, wxLI_HORIZONTAL), 0,
              wxEXPAND | wxALL, 5);
  auto* link = new wxHyperlinkCtrl(this, 10001, _("Jump to Tolvarine development website"),
                                   "https://developers.tolvarine.example/", wxDefaultPosition, wxDefaultSize,
                                   wxHL_DEFAULT_STYLE);
  add(link, centred, 5);
  // The link opens through the platform's opener (web links only), never the toolkit's.
  link->Bind(wxEVT_HYPERLINK, [](wxHyperlinkEvent& event) {
    // The handler does not call Skip, so the event counts as handled and the control does not
    // launch a browser itself.
    ShellExecuteA(nullptr, "open", event.GetURL().utf8_str(), nullptr, nullptr, SW_SHOWNORMAL);
  });

  std::vector<TCreditSection> sections = EngineCredits();
  sections.push_back({std::string("wxWidgets ") + FromWx(wxString(wxVERSION_NUM_DOT_STRING)),
                      {"Copyright \xC2\xA9 1997-2022 wxWidgets contributors", "Used under the wxWindows Library Licence."}});
  sections.push_back({FromWx(wxStyledTextCtrl::GetLibraryVersionInfo().ToString()),
                      {"Copyright \xC2\xA9 1998-2016 Neil Hodgson <neilh@scintilla.org>", "All Rights Reserved",
                       "Permission to use, copy, modify, and distribute this software and its documentation for any "
                       "purpose and without fee is hereby granted, provided that the above copyright notice appear in "
                       "all copies and that both that copyright notice and this permission notice appear in "
                       "supporting documentation.",
                       "NEIL HODGSON DISCLAIMS ALL WARRANTIES WITH REGARD TO THIS SOFTWARE."}});
  wxArrayString lines;
  for (const std::string& line : CreditLines(sections)) lines.Add(ToWx(line));
  add(new wxListBox(this, 10002, wxDefaultPosition, wxSize(600, -1), lines, wxLB_SINGLE), centred, 10);
  auto* ok = new wxButton(this, wxID_OK, _("&OK"));
  ok->SetDefault();
  add(ok, centred, 5);
  ok->SetFocus();  // Enter closes the box rather than following the link
}
