// Which of the Script page's modification notifications become undoable text actions.
// The flag values are the styled-text control's own.
#pragma once

enum class TScriptChange {
  kNone,
  kInserted,       // the user inserted text: an "Add text" action
  kAboutToDelete,  // the user is about to delete text: a "delete text" action
  kRefreshLayer,   // the text changed otherwise: the layer copies the page
};

constexpr int kModInsertText = 0x01;
constexpr int kModDeleteText = 0x02;
constexpr int kModChangeFold = 0x08;
constexpr int kPerformedUser = 0x10;
constexpr int kModChangeMarker = 0x200;
constexpr int kModBeforeDelete = 0x800;
// Marks the first step of an undoable group; newer controls add it to the user's own
// edits, so it says nothing about who made the change.
constexpr int kStartAction = 0x2000;

// Exact comparison of the whole type, the start-action flag aside: the control's own
// undo and redo steps, style changes and anything with further flags are not recorded.
TScriptChange ClassifyScriptChange(int modificationType);

#include <string>

class TEditor;

// One modification notification of the Script page, while the page already shows the
// change (or, for an announced deletion, still holds the text). Positions and lengths
// count bytes; `inserted` is the inserted bytes. Records nothing while recording is off.
void HandleScriptChange(TEditor& editor, int modificationType, int position, int length, const std::string& inserted);
