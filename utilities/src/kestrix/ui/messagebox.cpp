#include "messagebox.h"

#include <wx/msgdlg.h>

#include "messagetext.h"
#include "scripttext.h"

wxString MessageBoxText(const wxString& text) { return ToWx(FitMessageText(FromWx(text))); }

int ShowMessageBox(const wxString& text, const wxString& caption, long style, wxWindow* parent) {
  return wxMessageBox(MessageBoxText(text), caption, style, parent);
}
