#include "scripthook.h"

TScriptChange ClassifyScriptChange(int modificationType) {
  switch (modificationType & ~kStartAction) {
    case kModInsertText | kPerformedUser:
      return TScriptChange::kInserted;
    case kModBeforeDelete | kPerformedUser:
      return TScriptChange::kAboutToDelete;
    case kModDeleteText | kPerformedUser:
      return TScriptChange::kDeleted;
    case kModChangeMarker | kModChangeFold:
      return TScriptChange::kFoldChanged;
    case kModInsertCheck:
      return TScriptChange::kInsertCheck;
    default:
      return TScriptChange::kNone;
  }
}

#include <algorithm>

#include "actions.h"
#include "editor.h"

namespace {

// The selected layer takes the edit the page has just made, in place: a key costs what it
// changes, not a copy of the whole script. `before` is the length the layer's text had
// when it was in step with the page; a text out of step takes the page's whole.
void EditLayerText(TEditor& editor, size_t before, int position, size_t erase, const std::string& insert) {
  TLayerList& layers = editor.GetLayers();
  if (layers.GetSelected() < 0) return;
  std::string& text = layers.Get(layers.GetSelected()).text;
  const size_t at = size_t(std::max(position, 0));
  if (text.size() != before || at + erase > text.size()) {
    text = editor.GetPage().GetText();
    return;
  }
  text.replace(at, erase, insert);
}

}  // namespace

void HandleScriptChange(TEditor& editor, int modificationType, int position, int length, const std::string& inserted) {
  if (!editor.IsRecording()) return;
  const int layer = editor.GetLayers().GetSelected();
  TEditor::TPageCommand& command = editor.GetPageCommand();
  switch (ClassifyScriptChange(modificationType)) {
    case TScriptChange::kInserted:
      if (command.restoring) {
        // The deletion is undone by the page itself: it and its row are gone.
        editor.GetHistory().DropNewest();
        command = TEditor::TPageCommand();
      } else if (!inserted.empty()) {
        // The page holds the typed text already: the action is recorded as done.
        editor.RecordDone<AddScriptTextAction>(layer, position, inserted);
      }
      EditLayerText(editor, editor.GetPage().GetLength() - inserted.size(), position, 0, inserted);
      break;
    case TScriptChange::kAboutToDelete:
      if (const RemoveScriptTextAction* action = editor.RecordDone<RemoveScriptTextAction>(layer, position, length))
        command = TEditor::TPageCommand{position, action->GetText(), false};
      break;
    case TScriptChange::kDeleted: {
      const size_t erased = size_t(std::max(length, 0));
      EditLayerText(editor, editor.GetPage().GetLength() + erased, position, erased, "");
      break;
    }
    case TScriptChange::kFoldChanged:
      // The page's text is as it was: a layer in step keeps its own.
      EditLayerText(editor, editor.GetPage().GetLength(), 0, 0, "");
      break;
    case TScriptChange::kInsertCheck:
    case TScriptChange::kNone:
      break;
  }
}

TInsertCheck CheckScriptInsert(TEditor& editor, int position, size_t length) {
  TInsertCheck check;
  if (!editor.IsRecording()) return check;
  TLayerList& layers = editor.GetLayers();
  check.refused = layers.RefuseTextChange(layers.GetSelected(), editor.GetPage().GetLength() + length, &check.problem);
  if (!check.refused) return check;
  TEditor::TPageCommand& command = editor.GetPageCommand();
  if (command.position == position && !command.deleted.empty()) {
    check.instead = std::move(command.deleted);
    command.restoring = true;
  } else {
    command = TEditor::TPageCommand();
  }
  return check;
}

void EndScriptCommand(TEditor& editor) { editor.GetPageCommand() = TEditor::TPageCommand(); }
