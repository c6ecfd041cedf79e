/*
 * Carries an accepted edit from the curves into the script: it locates the call, builds the new
 * tables, splices them in and checks the result. Each step that can fail returns before the record
 * is touched, so a refused edit leaves both the record and the history as they were.
 */
#include "graphwriteback.h"

#include "actions.h"
#include "controlcall.h"
#include "editor.h"
#include "graphcall.h"
#include "graphtext.h"
#include "preview.h"

bool ApplyGraphEdit(TEditor& editor, int control, GraphControlRecord& record, const GraphEditorModel& model,
                    const GraphKind& kind) {
  const std::string script = editor.GetPage().GetText();
  const std::optional<GraphCallSpan> span = LocateGraphCall(script, record.label, record.occurrence);
  if (!span) {
    OutputText(MissingCallMessage(kGraphKind, record.label));
    return false;
  }
  GraphTexts texts;
  if (!BuildGraphTexts(model.Curves(), kind, &texts)) {
    OutputText("The graph \"" + record.label +
               "\" has a curve without keys, or curves that do not fit its kind: nothing was changed.");
    return false;
  }
  const std::optional<std::string> rewritten =
      CheckRewrite(script, SpliceGraphCall(script, *span, texts.values, texts.keysTable));
  if (!rewritten) {
    OutputText(MalformedCallMessage(kGraphKind, record.label));
    return false;
  }
  TLayerList& layers = editor.GetLayers();
  // The last check, made with the full size of the new script.
  if (layers.RefuseTextChange(layers.GetSelected(), rewritten->size())) return false;
  record.keysText = texts.keysText;
  // Receives the whole script before and after the edit.
  editor.Record<ChangeGraphEditAction>(control, editor.GetLayers().GetSelected(), script, *rewritten);
  return true;
}
