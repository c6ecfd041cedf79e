// The main frame's undo commands and the Script page's change hook.
#include <wx/stc/stc.h>

#include "historypane.h"
#include "kestrixframe.h"
#include "propertiespane.h"
#include "scripthook.h"

void TKestrixFrame::OnUndo(wxCommandEvent&) { mHistory->Undo(); }
void TKestrixFrame::OnRedo(wxCommandEvent&) { mHistory->Redo(); }

void TKestrixFrame::OnScriptModified(wxStyledTextEvent& event) {
  if (!mEditor || !mProperties) return;
  const int type = event.GetModificationType();
  const int position = event.GetPosition(), length = event.GetLength();
  // Positions and lengths are bytes; the inserted bytes are read back from the page.
  std::string inserted;
  if (ClassifyScriptChange(type) == TScriptChange::kInserted)
    inserted = mProperties->GetScriptEditor()->GetBytes(position, position + length);
  HandleScriptChange(*mEditor, type, position, length, inserted);
}

void TKestrixFrame::OnFind(wxCommandEvent&) {
  if (mProperties->IsScriptPageShown()) mProperties->ShowFindDialog();
}

void TKestrixFrame::OnUpdateFind(wxUpdateUIEvent& event) { event.Enable(mProperties && mProperties->IsScriptPageShown()); }
