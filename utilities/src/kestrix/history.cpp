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
  while ((held > kMaxHistoryBytes || mRows.size() - count > kMaxHistoryRows) && count + 1 < mRows.size())
    held -= mRows[count++].bytes;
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
         " can no longer be undone: the History keeps at most " + std::to_string(kMaxHistoryRows) + " changes and " +
         std::to_string(kMaxHistoryBytes >> 20) + " MB.";
}

template <class Rows>
void THistory::Replay(const Rows& rows) {
  // Whatever layers the rows load, run and close: one command's time.
  const TCommandLimit command;
  {
    const bool outermost = !mReplaying;
    TReplayScope scope(mReplaying);
    rows();
    // A finish may ask for another: run until none is left.
    while (outermost && !mAtReplayEnd.empty()) {
      const std::function<void()> finish = std::move(mAtReplayEnd.front());
      mAtReplayEnd.erase(mAtReplayEnd.begin());
      finish();
    }
  }
  Changed();
}

void THistory::Undo() {
  if (mCurrent < 0) return;
  Replay([&] {
    if (ActionItem* action = mRows[size_t(mCurrent)].action.get()) action->Undo();
    --mCurrent;
  });
}

void THistory::Redo() {
  if (mCurrent + 1 >= GetCount()) return;
  Replay([&] {
    if (ActionItem* action = mRows[size_t(mCurrent + 1)].action.get()) action->Do();
    ++mCurrent;
  });
}

void THistory::JumpTo(int row) {
  if (row < -1 || row >= GetCount()) return;
  Replay([&] {
    // The present moves one row at a time, so an action sees the state it was made in.
    while (mCurrent > row) {
      if (ActionItem* action = mRows[size_t(mCurrent)].action.get()) action->Undo();
      --mCurrent;
    }
    while (mCurrent < row) {
      if (ActionItem* action = mRows[size_t(mCurrent + 1)].action.get()) action->Do();
      ++mCurrent;
    }
  });
}

void THistory::Clear() {
  DropFrom(0);
  mCurrent = -1;
  mDropped = 0;
  Changed();
}
