#include "history.h"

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
  mRows.resize(size_t(mCurrent + 1));
  mRows.push_back(TRow{label, std::move(action)});
  mCurrent = GetCount() - 1;
  Changed();
  return true;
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
  // Taken out first: an action's destructor must not find itself still listed.
  std::vector<TRow> rows;
  rows.swap(mRows);
  mCurrent = -1;
  rows.clear();
  Changed();
}
