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
  if (!LocateGraphCall(script, record.label)) {
    OutputText(MissingCallMessage(kGraphKind, record.label));
    return false;
  }
  const std::optional<GraphRewrite> rewrite = RewriteGraphCall(script, record.label, model.Curves(), kind);
  if (!rewrite) {
    OutputText("The graph \"" + record.label + "\" has a curve without keys: nothing was changed.");
    return false;
  }
  record.keysText = rewrite->keysText;
  editor.Record<ChangeGraphEditAction>(control, editor.GetLayers().GetSelected(), script, rewrite->script);
  return true;
}
