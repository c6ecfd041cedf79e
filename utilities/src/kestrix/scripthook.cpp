#include "scripthook.h"

TScriptChange ClassifyScriptChange(int modificationType) {
  switch (modificationType & ~kStartAction) {
    case kModInsertText | kPerformedUser:
      return TScriptChange::kInserted;
    case kModBeforeDelete | kPerformedUser:
      return TScriptChange::kAboutToDelete;
    case kModDeleteText | kPerformedUser:
    case kModChangeMarker | kModChangeFold:
      return TScriptChange::kRefreshLayer;
    case kModInsertCheck:
      return TScriptChange::kInsertCheck;
    default:
      return TScriptChange::kNone;
  }
}

#include "actions.h"
#include "editor.h"

namespace {

void RefreshLayerText(TEditor& editor) {
  TLayerList& layers = editor.GetLayers();
  if (layers.GetSelected() >= 0) layers.Get(layers.GetSelected()).text = editor.GetPage().GetText();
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
      RefreshLayerText(editor);
      break;
    case TScriptChange::kAboutToDelete:
      if (const RemoveScriptTextAction* action = editor.RecordDone<RemoveScriptTextAction>(layer, position, length))
        command = TEditor::TPageCommand{position, action->GetText(), false};
      break;
    case TScriptChange::kRefreshLayer:
      RefreshLayerText(editor);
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
