#include "history.h"

#include <iterator>

#include "commandlimit.h"

namespace {

// Marks the history as replaying for the scope; nested scopes keep the mark.
class TReplayScope {
 public:
  explicit TReplayScope(bool& flag) : mFlag(flag), mWas(flag) { flag = true; }
  ~TReplayScope() { mFlag = mWas; }

 private:
  bool& mFlag;
  bool mWas;
};

}  // namespace

bool THistory::Add(const std::string& label, std::unique_ptr<ActionItem> action) {
  if (mReplaying) return false;
  DropFrom(size_t(mCurrent + 1));
  const size_t bytes = sizeof(TRow) + label.size() + (action ? action->HeldBytes() : 0);
  mRows.push_back(TRow{label, std::move(action), bytes});
  mHeldBytes += bytes;
  mCurrent = GetCount() - 1;
  // Only a new row adds bytes, and it comes after the redo tail is gone: the bound only
  // ever takes rows that are applied, never one that could be redone.
  DropOldestPastBound();
  Changed();
  return true;
}

void THistory::DropNewest() {
  if (mCurrent != GetCount() - 1 || mCurrent < 0) return;
  DropFrom(size_t(mCurrent));
  --mCurrent;
  Changed();
}

void THistory::DropFrom(size_t first) {
  if (first >= mRows.size()) return;
  // Taken out first: an action's destructor must not find itself still listed.
  std::deque<TRow> dropped(std::make_move_iterator(mRows.begin() + std::ptrdiff_t(first)),
                           std::make_move_iterator(mRows.end()));
  mRows.erase(mRows.begin() + std::ptrdiff_t(first), mRows.end());
  for (const TRow& row : dropped) mHeldBytes -= row.bytes;
}

void THistory::DropOldestPastBound() {
  size_t count = 0;
  size_t held = mHeldBytes;
  while (held > kMaxHistoryBytes && count + 1 < mRows.size()) held -= mRows[count++].bytes;
  if (count == 0) return;
  std::deque<TRow> dropped(std::make_move_iterator(mRows.begin()),
                           std::make_move_iterator(mRows.begin() + std::ptrdiff_t(count)));
  mRows.erase(mRows.begin(), mRows.begin() + std::ptrdiff_t(count));
  mHeldBytes = held;
  mCurrent -= int(count);
  mDropped += long(count);
}

std::string THistory::DroppedNotice() const {
  if (mDropped == 0) return "";
  return std::to_string(mDropped) + (mDropped == 1 ? " older change" : " older changes") +
         " can no longer be undone: the History holds at most " + std::to_string(kMaxHistoryBytes >> 20) + " MB.";
}

void THistory::Undo() {
  if (mCurrent < 0) return;
  // Whatever layers the step loads, runs and closes: one command's time.
  const TCommandLimit command;
  {
    TReplayScope scope(mReplaying);
    if (ActionItem* action = mRows[size_t(mCurrent)].action.get()) action->Undo();
  }
  --mCurrent;
  Changed();
}

void THistory::Redo() {
  const int next = mCurrent + 1;
  if (next >= GetCount()) return;
  const TCommandLimit command;
  {
    TReplayScope scope(mReplaying);
    if (ActionItem* action = mRows[size_t(next)].action.get()) action->Do();
  }
  mCurrent = next;
  Changed();
}

void THistory::JumpTo(int row) {
  if (row < -1 || row >= GetCount()) return;
  const TCommandLimit command;
  {
    TReplayScope scope(mReplaying);
    // The present moves one row at a time, so an action sees the state it was made in.
    while (mCurrent > row) {
      if (ActionItem* action = mRows[size_t(mCurrent)].action.get()) action->Undo();
      --mCurrent;
    }
    while (mCurrent < row) {
      if (ActionItem* action = mRows[size_t(mCurrent + 1)].action.get()) action->Do();
      ++mCurrent;
    }
  }
  Changed();
}

void THistory::Clear() {
  DropFrom(0);
  mCurrent = -1;
  mDropped = 0;
  Changed();
}
