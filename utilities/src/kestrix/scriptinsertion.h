// How a new control call goes into the selected layer's script: the variable takes the
// place of the selected literal, the call goes in at the start (after a first line that
// starts with "#", which the loader skips), and the layer keeps the page's text. The edits are undoable text actions ("delete text", "Add text") whose
// undo and redo also run the layer again and rebuild its controls.
#pragma once

#include <string>
#include <string_view>

#include "controlcall.h"

class TEditor;

// The text that variable names are proposed from and checked against: the selected
// layer's stored text; the Script page's text when no layer is selected.
std::string InsertionBaseText(TEditor& editor);

// Where a new call goes: the start of the text, or after its first line when that starts
// with "#" (the call then starts with a line break when that line has none).
size_t CallInsertionPoint(std::string_view text);
// The text once the call is in: [selectionStart, selectionEnd) replaced by variable
// (when both are non-empty), then the call put in at CallInsertionPoint.
std::string TextWithControlCall(const std::string& text, int selectionStart, int selectionEnd,
                                const std::string& variable, const std::string& call);
// Why the call cannot go into the text, "" when it can: a call of its kind has the label
// already (each control finds its call by label), or a script that compiled would not.
std::string CheckControlInsertion(const std::string& text, int selectionStart, int selectionEnd,
                                  const std::string& variable, const std::string& call, const TControlKind& kind,
                                  const std::string& label);

// Replaces the page's bytes [selectionStart, selectionEnd) by variable (nothing when
// variable is empty or the range is empty), inserts call at CallInsertionPoint, and copies the
// page's text into the selected layer; each edit is one history row.
void InsertControlCall(TEditor& editor, int selectionStart, int selectionEnd, const std::string& variable,
                       const std::string& call);
