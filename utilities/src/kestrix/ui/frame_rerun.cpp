// The main frame's commands that run the layers again.
#include "kestrixframe.h"

void TKestrixFrame::OnRerun(wxCommandEvent&) { mEditor->GetLayers().RerunAll(); }

void TKestrixFrame::OnResetAllSystems(wxCommandEvent&) { mEditor->GetLayers().ResetAll(); }
