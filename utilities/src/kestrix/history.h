// The editor's linear undo history: one row per recorded action, oldest first. The
// current row marks the present: every action up to it is applied, every action after
// it is undone and can be redone. The history owns its actions.
#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// The most bytes the history's rows hold together. A property change keeps its script
// twice, so a long session on a large effect would otherwise hold gigabytes; past this
// the oldest rows go.
constexpr size_t kMaxHistoryBytes = size_t(256) << 20;
// The most rows. Typed keys are small rows: the byte bound alone would keep millions of
// them, and a click on the oldest would replay them all; past this the oldest go too.
constexpr size_t kMaxHistoryRows = 100000;

// One undoable change. Do applies it, Undo reverts it; only the history calls them, and
// only in turn (Undo on an applied action, Do on an undone one).
class ActionItem {
 public:
  virtual ~ActionItem() = default;
  virtual void Do() {}
  virtual void Undo() {}
  // The bytes the action keeps (itself and the texts it holds), which the history's
  // bound counts.
  virtual size_t HeldBytes() const = 0;
};

class THistory {
 public:
  // Drops the redo tail, appends the row and makes it current. While the history itself
  // undoes or redoes, actions that those steps would record again are dropped: the rows
  // after the one being replayed already hold them. Returns false for such a drop.
  // When the rows then hold more than kMaxHistoryBytes, or are more than
  // kMaxHistoryRows, the oldest go (their changes stay, and can no longer be undone)
  // until they fit; the new row always stays.
  bool Add(const std::string& label, std::unique_ptr<ActionItem> action);
  // Drops the current row, the newest, without undoing it: its change was taken back
  // before it reached the page.
  void DropNewest();
  // Undoes the current row; nothing when no row is applied.
  void Undo();
  // Redoes the row after the current one; nothing when there is none.
  void Redo();
  // Undoes or redoes every row between the present and `row` (-1: undo everything). A
  // row past the end changes nothing.
  void JumpTo(int row);
  // Deletes every action; their changes stay as they are.
  void Clear();
  // While replaying: runs `finish` once the Undo, Redo or JumpTo under way has replayed
  // its rows, before the present is announced, still as part of the replay. Rows that
  // change a script in place leave the copy and the re-run it needs to the end, so a
  // jump across many rows pays for them once.
  void AtReplayEnd(std::function<void()> finish) { mAtReplayEnd.push_back(std::move(finish)); }

  int GetCount() const { return int(mRows.size()); }
  int GetCurrent() const { return mCurrent; }
  const std::string& GetLabel(int row) const { return mRows[size_t(row)].label; }
  bool IsReplaying() const { return mReplaying; }
  // What the rows hold together (at most kMaxHistoryBytes, or the one row left).
  size_t GetHeldBytes() const { return mHeldBytes; }
  // The oldest rows dropped for the bound since the history was last cleared.
  long GetDroppedCount() const { return mDropped; }
  // What the History pane says about them; empty when none were dropped.
  std::string DroppedNotice() const;

  // Called after every change of the rows or of the present; the History pane redraws.
  void SetChangedCallback(void (*callback)(void*), void* context) {
    mChanged = callback;
    mChangedContext = context;
  }

 private:
  struct TRow {
    std::string label;
    std::unique_ptr<ActionItem> action;
    size_t bytes;  // what the bound counts for the row
  };
  // Deletes the rows from `first` on, after taking them out of the list.
  void DropFrom(size_t first);
  void DropOldestPastBound();
  // Replays `rows` (which undo or redo) as one command and finishes the replay.
  template <class Rows>
  void Replay(const Rows& rows);
  void Changed() {
    if (mChanged) mChanged(mChangedContext);
  }

  std::deque<TRow> mRows;
  int mCurrent = -1;
  size_t mHeldBytes = 0;
  long mDropped = 0;
  bool mReplaying = false;
  std::vector<std::function<void()>> mAtReplayEnd;
  void (*mChanged)(void*) = nullptr;
  void* mChangedContext = nullptr;
};
