// The scripts a replay of the history changes (typed keys, control edits), held apart
// until the replay ends: a jump across many rows costs their own bytes, then copies each
// script it touches, sets the Script page, and runs each layer again, once, however
// many rows it crosses and wherever in the script they fall.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "piecetext.h"

class TEditor;
class TPropertyAction;

class TReplayTexts {
 public:
  explicit TReplayTexts(TEditor& editor) : mEditor(editor) {}
  // Removes `length` bytes at `position` of the layer's text and inserts `insert` there.
  // `rerun`: the layer runs its text again once the replay ends (the shown one building
  // its controls again).
  void Edit(int layer, int position, int length, const std::string& insert, bool rerun);
  // A control edit done or undone: the layer's text becomes `script`, which was
  // `before` (both kept by the action, not copied), the page's caret goes to `caret` when
  // the page shows the layer, and so does the action's control. `run`: the layer runs
  // `script`. Outside a replay all of it happens at once.
  void Replace(int layer, const std::string& script, const std::string& before, int caret, TPropertyAction& action,
               bool forward, bool run);
  // The held texts go to their layers and to the page, the controls are set and the
  // layers that asked for it run. At the replay's end, and before a row that changes
  // more than a script's text, which must see the state it was made in.
  void Settle();
  // The bytes the held texts have copied since the editor started: what a replay of
  // scripts costs, besides the runs.
  size_t GetCopiedBytes() const { return mCopied; }

 private:
  // An edit made on the page itself.
  struct TPageEdit {
    size_t from, erased;
    std::string insert;
  };
  struct THeld {
    THeld(int layer, bool onPage, std::string text)
        : layer(layer), onPage(onPage), text(std::move(text)), caret(0), inPlace(onPage) {}
    int layer;
    bool onPage;  // the page shows the layer: it takes the text, the caret and the controls
    TPieceText text;
    int caret;
    // The shown layer's edits go to the page itself while the page, which keeps a gap at
    // its last edit, moves fewer bytes for them than half its text (keys at one place);
    // past that, or at a control edit, the text is held and the page takes it at the end.
    bool inPlace;
    size_t pageMoves = 0;
    int pageGap = -1;  // where the page's gap stands
    size_t pageLength = 0;  // the page's before its first edit
    std::vector<TPageEdit> pageEdits;  // those made on the page, in their order
    // What the layer runs at the end, as undoing or redoing each row in turn leaves it
    // running: the script of the last control edit that ran it, or its text as it ends
    // when a typed row asked for a run since (rows run at the next control edit or at the
    // end; the first rebuilds the shown layer's controls).
    const std::string* runScript = nullptr;
    bool runText = false;
    bool rebuild = false;
    // The control edits to show, after the last rebuild, in their order.
    std::vector<std::pair<TPropertyAction*, bool>> controls;
  };
  // The layer's held text, begun from its text when `readText`.
  THeld* Hold(int layer, bool readText);
  // The shown layer's edit on the page itself; false when the page would move too much.
  bool EditPage(THeld& held, int from, int length, const std::string& insert);
  // The shown layer's text is held from here on: its own, in step with the page, with the
  // page's edits made again, else a copy of the page.
  void HoldPage(THeld& held);
  TEditor& mEditor;
  std::vector<THeld> mHeld;
  bool mSettleAsked = false;  // the history will call Settle at the replay's end
  size_t mCopied = 0;
};
