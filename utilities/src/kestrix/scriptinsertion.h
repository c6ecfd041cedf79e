// How a new control call goes into the selected layer's script: the variable takes the
// place of the selected literal, the call goes in at the start (after a first line that
// starts with "#", which the loader skips), and the layer keeps the page's text. The
// edits are undoable text actions ("delete text", "Add text") whose undo and redo also
// run the layer again and rebuild its controls.
#pragma once

#include <string>

class TEditor;

// The text that variable names are proposed from and checked against: the selected
// layer's stored text; the Script page's text when no layer is selected.
std::string InsertionBaseText(TEditor& editor);

// Replaces the page's bytes [selectionStart, selectionEnd) by variable (nothing when
// variable is empty or the range is empty), inserts call at CallInsertionPoint, and
// copies the page's text into the selected layer; each edit is one history row. A text
// the layer may not hold (TLayerList::RefuseTextChange) is refused whole: false, and the
// page keeps its text.
bool InsertControlCall(TEditor& editor, int selectionStart, int selectionEnd, const std::string& variable,
                       const std::string& call);
