// The scripts a replay of the history edits in place (typed keys undone or redone), held
// apart until the replay ends: a jump across many such rows copies each script it
// touches, and runs its layer again, once, however many rows it crosses.
#pragma once

#include <string>
#include <vector>

#include "gaptext.h"

class TEditor;

class TReplayTexts {
 public:
  explicit TReplayTexts(TEditor& editor) : mEditor(editor) {}
  // Removes `length` bytes at `position` of the layer's text and inserts `insert` there.
  // The Script page takes the edit when it shows that layer; otherwise a held copy of the
  // layer's text does. `rerun`: the layer runs its text again once the replay ends.
  void Edit(int layer, int position, int length, const std::string& insert, bool rerun);
  // The held texts go to their layers (the shown one takes the page's), and the layers
  // that asked for it run again. At the replay's end, and before a row that changes more
  // than a script's text, which must see the state it was made in.
  void Settle();

 private:
  struct THeld {
    int layer;
    bool onPage;    // the page holds the edits; the layer copies it
    TGapText text;  // otherwise the edited copy
    bool rerun;
  };
  TEditor& mEditor;
  std::vector<THeld> mHeld;
  bool mSettleAsked = false;  // the history will call Settle at the replay's end
};
