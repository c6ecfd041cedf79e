/*
 * Turns a generated control call into recorded edits of the selected layer's script. The finished
 * text is measured and checked first, then the selection is replaced, the call goes in, and the
 * layer takes over the page's text last.
 */
#include "scriptinsertion.h"

#include "actions.h"
#include "editor.h"
#include "controlinsertion.h"

std::string InsertionBaseText(TEditor& editor) {
  const TLayerList& layers = editor.GetLayers();
  const int selected = layers.GetSelected();
  return selected >= 0 ? layers.Get(selected).text : editor.GetPage().GetText();
}

bool InsertControlCall(TEditor& editor, int selectionStart, int selectionEnd, const std::string& variable,
                       const std::string& call) {
  // The edits are recorded here rather than from the page's change notifications: their
  // undo and redo add or take away a control, so they run the layer again.
  TRecordingPause pause(editor);
  const int layer = editor.GetLayers().GetSelected();
  // Both edits are tried on a copy to get the final size, so a refusal returns before any history
  // row exists.
  const size_t length =
      TextWithControlCall(editor.GetPage().GetText(), selectionStart, selectionEnd, variable, call).size();
  if (editor.GetLayers().RefuseTextChange(layer, length)) return false;
  constexpr TTextEditRefresh kRerun = TTextEditRefresh::kRerunLayer;
  if (!variable.empty() && selectionEnd > selectionStart) {
    editor.Record<RemoveScriptTextAction>(layer, selectionStart, selectionEnd - selectionStart, kRerun);
    editor.Record<AddScriptTextAction>(layer, selectionStart, variable, kRerun);
  }
  if (!call.empty()) {
    // Read again after the replacement, so that the offset fits the text the call goes into.
    const std::string text = editor.GetPage().GetText();
    const size_t at = CallInsertionPoint(text);
    editor.Record<AddScriptTextAction>(layer, int(at), CallTextAt(text, at, call), kRerun);
  }
  TLayerList& layers = editor.GetLayers();
  if (layer >= 0) layers.Get(layer).text = editor.GetPage().GetText();
  return true;
}
