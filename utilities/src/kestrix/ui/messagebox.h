// Every message box and question the editor shows takes its text through here, so that
// a long label, path or error fits on the screen (FitMessageText).
#pragma once

#include <wx/string.h>

class wxWindow;

// The text as a message box shows it.
wxString MessageBoxText(const wxString& text);
// The toolkit's message box with that text; its answer (wxOK, wxYES, wxNO, wxCANCEL).
int ShowMessageBox(const wxString& text, const wxString& caption, long style, wxWindow* parent);
