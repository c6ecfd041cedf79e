// An accepted graph edit written back: the call's tables rewritten from the edited
// curves, the button's record updated and one "Change graph" row in the history.
#pragma once

#include "grapheditor.h"
#include "graphrecord.h"

class TEditor;

// Rewrites the GUI_Graph call labelled record.label on the Script page, stores the new
// keysText in the record and records a ChangeGraphEditAction for the selected layer.
// False, with one Output pane line and nothing changed, when the call is not in the
// script or the curves cannot be written (a curve without keys, or curves that do not fit the kind).
bool ApplyGraphEdit(TEditor& editor, int control, GraphControlRecord& record, const GraphEditorModel& model,
                    const GraphKind& kind);
