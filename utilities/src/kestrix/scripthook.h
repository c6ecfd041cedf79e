// Which of the Script page's modification notifications become undoable text actions.
// The flag values are the styled-text control's own.
#pragma once

enum class TScriptChange {
  kNone,
  kInserted,       // the user inserted text: an "Add text" action
  kAboutToDelete,  // the user is about to delete text: a "delete text" action
  kDeleted,        // the user deleted text: the layer deletes the same bytes
  kFoldChanged,    // fold levels changed (the lexer styled lines): the text is as it was
  kInsertCheck,    // the page is about to insert text, which may be refused
};

constexpr int kModInsertText = 0x01;
constexpr int kModDeleteText = 0x02;
constexpr int kModChangeFold = 0x08;
constexpr int kPerformedUser = 0x10;
constexpr int kModChangeMarker = 0x200;
constexpr int kModBeforeDelete = 0x800;
constexpr int kModInsertCheck = 0x100000;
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

// What the page inserts in place of the bytes it was about to insert.
struct TInsertCheck {
  bool refused = false;
  // Put in instead when refused: the bytes the same command deleted at that position (a
  // paste or a key over a selection), so the page keeps its text; else nothing.
  std::string instead;
  // Why, for the user: told once the page's notification is over (it must not open a
  // window inside it).
  std::string problem;
};
// The kInsertCheck notification: the user's insertion of `length` bytes at `position`
// (typing, a paste, a drop) is refused when the selected layer's text would pass what a
// file the editor opens may hold, or all layers' texts their bound (TLayerList::
// TextChangeProblem); the Output pane says why. A deletion the same command made there
// goes back, and its "delete text" row with it. While recording is off nothing is
// refused: the editor's own edits are bounded where they are made.
TInsertCheck CheckScriptInsert(TEditor& editor, int position, size_t length);
// The page's command is over (its event is handled): a later refusal puts nothing back.
void EndScriptCommand(TEditor& editor);
