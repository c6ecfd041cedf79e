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
  switch (ClassifyScriptChange(modificationType)) {
    case TScriptChange::kInserted:
      // The page holds the typed text already: the action is recorded as done.
      editor.RecordDone<AddScriptTextAction>(layer, position, inserted);
      RefreshLayerText(editor);
      break;
    case TScriptChange::kAboutToDelete:
      editor.RecordDone<RemoveScriptTextAction>(layer, position, length);
      break;
    case TScriptChange::kRefreshLayer:
      RefreshLayerText(editor);
      break;
    case TScriptChange::kNone:
      break;
  }
}
