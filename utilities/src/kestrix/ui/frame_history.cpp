// The main frame's undo commands and the Script page's change hook.
#include <wx/stc/stc.h>

#include <algorithm>

#include "historypane.h"
#include "kestrixframe.h"
#include "propertiespane.h"
#include "scripteditor.h"
#include "scripthook.h"

void TKestrixFrame::OnUndo(wxCommandEvent&) { mHistory->Undo(); }
void TKestrixFrame::OnRedo(wxCommandEvent&) { mHistory->Redo(); }

void TKestrixFrame::OnScriptModified(wxStyledTextEvent& event) {
  if (!mEditor || !mProperties) return;
  const int type = event.GetModificationType();
  const int position = event.GetPosition(), length = event.GetLength();
  ScriptEditor* page = mProperties->GetScriptEditor();
  if (ClassifyScriptChange(type) == TScriptChange::kInsertCheck) {
    const TInsertCheck check = CheckScriptInsert(*mEditor, position, size_t(std::max(length, 0)));
    if (check.refused) {
      page->ReplaceInsertion(check.instead);
      // Not from inside the page's notification: a window's own event loop could run
      // the timer, which edits the page.
      CallAfter([this, problem = check.problem] { mEditor->GetView().ReportError(problem); });
    }
    return;
  }
  // Positions and lengths are bytes; the inserted bytes are read back from the page.
  std::string inserted;
  if (ClassifyScriptChange(type) == TScriptChange::kInserted) inserted = page->GetBytes(position, position + length);
  HandleScriptChange(*mEditor, type, position, length, inserted);
}

void TKestrixFrame::OnFind(wxCommandEvent&) {
  if (mProperties->IsScriptPageShown()) mProperties->ShowFindDialog();
}

void TKestrixFrame::OnUpdateFind(wxUpdateUIEvent& event) { event.Enable(mProperties && mProperties->IsScriptPageShown()); }
