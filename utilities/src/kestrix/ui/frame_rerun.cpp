// The main frame's commands that run the layers again.
#include "kestrixframe.h"
#include "propertiespane.h"

void TKestrixFrame::OnRerun(wxCommandEvent&) {
  // Rebuilding the controls shows the Properties page and moves the focus into it: a user
  // typing on the Script page stays there, the caret where it was.
  const bool onScript = mProperties->IsScriptPageShown();
  wxWindow* focus = wxWindow::FindFocus();
  mEditor->GetLayers().RerunAll();
  if (!onScript) return;
  mProperties->ShowScriptPage();
  if (focus == mProperties->GetScriptEditor()) focus->SetFocus();
}

void TKestrixFrame::OnResetAllSystems(wxCommandEvent&) { mEditor->GetLayers().ResetAll(); }
