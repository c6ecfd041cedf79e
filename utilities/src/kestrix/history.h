// The editor's linear undo history: one row per recorded action, oldest first. The
// current row marks the present: every action up to it is applied, every action after
// it is undone and can be redone. The history owns its actions.
#pragma once

#include <memory>
#include <string>
#include <vector>

// One undoable change. Do applies it, Undo reverts it; only the history calls them, and
// only in turn (Undo on an applied action, Do on an undone one).
class ActionItem {
 public:
  virtual ~ActionItem() = default;
  virtual void Do() {}
  virtual void Undo() {}
};

class THistory {
 public:
  // Drops the redo tail, appends the row and makes it current. While the history itself
  // undoes or redoes, actions that those steps would record again are dropped: the rows
  // after the one being replayed already hold them. Returns false for such a drop.
  bool Add(const std::string& label, std::unique_ptr<ActionItem> action);
  // Undoes the current row; nothing when no row is applied.
  void Undo();
  // Redoes the row after the current one; nothing when there is none.
  void Redo();
  // Undoes or redoes every row between the present and `row` (-1: undo everything). A
  // row past the end changes nothing.
  void JumpTo(int row);
  // Deletes every action; their changes stay as they are.
  void Clear();

  int GetCount() const { return int(mRows.size()); }
  int GetCurrent() const { return mCurrent; }
  const std::string& GetLabel(int row) const { return mRows[size_t(row)].label; }
  bool IsReplaying() const { return mReplaying; }

  // Called after every change of the rows or of the present; the History pane redraws.
  void SetChangedCallback(void (*callback)(void*), void* context) {
    mChanged = callback;
    mChangedContext = context;
  }

 private:
  struct TRow {
    std::string label;
    std::unique_ptr<ActionItem> action;
  };
  void Changed() {
    if (mChanged) mChanged(mChangedContext);
  }

  std::vector<TRow> mRows;
  int mCurrent = -1;
  bool mReplaying = false;
  void (*mChanged)(void*) = nullptr;
  void* mChangedContext = nullptr;
};
