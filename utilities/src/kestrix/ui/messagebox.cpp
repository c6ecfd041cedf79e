#include "messagebox.h"

#include <wx/dcscreen.h>
#include <wx/msgdlg.h>
#include <wx/settings.h>

#include "messagetext.h"
#include "scripttext.h"

namespace {

// The toolkit's message box wraps its text again once a line is wider than 60 of the
// font's average characters; every line given it stays narrower, with some room.
constexpr int kBoxLineChars = 55;

}  // namespace

wxString MessageBoxText(const wxString& text) {
  wxScreenDC dc;
  dc.SetFont(wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT));
  const wxCoord room = kBoxLineChars * dc.GetCharWidth();
  return ToWx(FitMessageText(FromWx(text), [&](const std::string& piece) { return dc.GetTextExtent(ToWx(piece)).x <= room; }));
}

int ShowMessageBox(const wxString& text, const wxString& caption, long style, wxWindow* parent) {
  return wxMessageBox(MessageBoxText(text), caption, style, parent);
}
