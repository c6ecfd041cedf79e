#include "aboutdlg.h"

#include <wx/button.h>
#include <wx/dcmemory.h>
#include <wx/hyperlink.h>
#include <wx/listbox.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/statline.h>
#include <wx/stc/stc.h>

#include <cmath>

#include "credits.h"
#include "platform/win32/shellapi.h"
#include "platform/win32/winuser.h"
#include "dialoglayout.h"
#include "scripttext.h"

wxIMPLEMENT_DYNAMIC_CLASS(AboutDlg, wxDialog);

namespace {

// A fountain of warm particles rising over a dark ground, drawn at its full size.
wxBitmap MakeAboutPicture(int w, int h) {
  wxBitmap bitmap(w, h);
  wxMemoryDC dc(bitmap);
  for (int y = 0; y < h; ++y) {
    dc.SetPen(wxPen(wxColour(10 + y * 20 / h, 8, 24 + y * 30 / h)));
    dc.DrawLine(0, y, w, y);
  }
  unsigned seed = 55009u;
  const auto next = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return double(seed >> 8) / double(1u << 24);
  };
  dc.SetPen(*wxTRANSPARENT_PEN);
  for (int i = 0; i < 700; ++i) {
    const double t = next(), spread = (next() - 0.5) * 2;
    const double x = w / 2 + spread * t * w * 0.42, y = h * 0.9 - std::sin(t * 3.14159) * h * 0.7 * (1 - std::abs(spread) * 0.3) - t * h * 0.1;
    const int fade = int(255 * (1 - t * 0.7));
    dc.SetBrush(wxBrush(wxColour(255, 120 + fade / 2, 40 + fade / 5)));
    dc.DrawCircle(int(x), int(y), t < 0.3 ? 3 : t < 0.7 ? 2 : 1);
  }
  dc.SetTextForeground(wxColour(255, 236, 200));
  dc.SetFont(wxFont(wxFontInfo(36).Bold()));
  const wxSize extent = dc.GetTextExtent("Kestrix");
  dc.DrawText("Kestrix", (w - extent.x) / 2, h / 12);
  dc.SelectObject(wxNullBitmap);
  return bitmap;
}

}  // namespace

bool AboutDlg::Create(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& pos, const wxSize& size,
                      long style) {
  CreateDialogWindow(this, parent, id, caption, pos, size, style);
  CreateControls();
  FinishDialogLayout(this);
  return true;
}

wxBitmap AboutDlg::GetBitmapResource(const wxString& name) {
  if (name == "bitmaps/about_screen.jpg") return MakeAboutPicture(310, 260);
  return wxNullBitmap;
}

void AboutDlg::CreateControls() {
  auto* outer = new wxBoxSizer(wxVERTICAL);
  SetSizer(outer);
  auto* column = new wxBoxSizer(wxVERTICAL);
  outer->Add(column, 0, wxALL | wxALIGN_CENTER_HORIZONTAL, 5);
  const auto add = [&](wxWindow* w, int flags, int border) { column->Add(w, 0, flags, border); };
  const int centred = wxALL | wxALIGN_CENTER_HORIZONTAL;
  add(new wxStaticBitmap(this, wxID_STATIC, GetBitmapResource("bitmaps/about_screen.jpg"), wxDefaultPosition,
                         wxSize(310, 260)),
      centred, 5);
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
