// The undo history: rows, the present, undo and redo, truncation of the redo tail by a
// new action, jumping to a clicked row, clearing, replays that record nothing, and the
// bound on the bytes the rows hold.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "history.h"

namespace {

// Logs "+name" when applied and "-name" when undone; counts deletions; says it holds
// `bytes`.
class TLogAction : public ActionItem {
 public:
  TLogAction(std::string name, std::vector<std::string>* log, int* deleted, size_t bytes = 0)
      : mName(std::move(name)), mLog(log), mDeleted(deleted), mBytes(bytes) {}
  ~TLogAction() override { ++*mDeleted; }
  void Do() override { mLog->push_back("+" + mName); }
  void Undo() override { mLog->push_back("-" + mName); }
  size_t HeldBytes() const override { return mBytes; }

 private:
  std::string mName;
  std::vector<std::string>* mLog;
  int* mDeleted;
  size_t mBytes;
};

class HistoryTest : public ::testing::Test {
 protected:
  void Add(const std::string& name, size_t bytes = 0) {
    mHistory.Add(name, std::make_unique<TLogAction>(name, &mLog, &mDeleted, bytes));
  }
  std::vector<std::string> Labels() const {
    std::vector<std::string> labels;
    for (int i = 0; i < mHistory.GetCount(); ++i) labels.push_back(mHistory.GetLabel(i));
    return labels;
  }
  std::vector<std::string> TakeLog() { return std::exchange(mLog, {}); }

  std::vector<std::string> mLog;
  int mDeleted = 0;
  THistory mHistory;
};

using Lines = std::vector<std::string>;

TEST_F(HistoryTest, ANewActionAfterUndoDropsTheRedoTail) {
  Add("P"), Add("Q"), Add("R");
  EXPECT_EQ(mHistory.GetCurrent(), 2);
  mHistory.Undo();
  mHistory.Undo();
  EXPECT_EQ(TakeLog(), (Lines{"-R", "-Q"}));
  EXPECT_EQ(mHistory.GetCurrent(), 0);
  Add("S");
  EXPECT_EQ(Labels(), (Lines{"P", "S"}));
  EXPECT_EQ(mHistory.GetCurrent(), 1);
  EXPECT_EQ(mDeleted, 2) << "Q and R went with their rows";
}

TEST_F(HistoryTest, UndoPastTheFirstRowLeavesNoRowAppliedAndRedoStartsAtRowZero) {
  Add("P"), Add("Q");
  mHistory.Undo(), mHistory.Undo(), mHistory.Undo();
  EXPECT_EQ(TakeLog(), (Lines{"-Q", "-P"})) << "a third undo does nothing";
  EXPECT_EQ(mHistory.GetCurrent(), -1);
  mHistory.Redo();
  EXPECT_EQ(TakeLog(), (Lines{"+P"}));
  mHistory.Redo(), mHistory.Redo();
  EXPECT_EQ(TakeLog(), (Lines{"+Q"})) << "nothing left to redo after Q";
  EXPECT_EQ(mHistory.GetCurrent(), 1);
}

TEST_F(HistoryTest, WithEverythingUndoneANewActionDeletesEveryOldRow) {
  Add("P"), Add("Q");
  mHistory.JumpTo(-1);
  Add("S");
  EXPECT_EQ(Labels(), (Lines{"S"}));
  EXPECT_EQ(mDeleted, 2);
}

TEST_F(HistoryTest, ClickingARowUndoesOrRedoesEverythingBetweenInOrder) {
  Add("A0"), Add("A1"), Add("A2"), Add("A3");
  TakeLog();
  mHistory.JumpTo(0);
  EXPECT_EQ(TakeLog(), (Lines{"-A3", "-A2", "-A1"}));
  mHistory.JumpTo(3);
  EXPECT_EQ(TakeLog(), (Lines{"+A1", "+A2", "+A3"}));
  mHistory.JumpTo(3);
  mHistory.JumpTo(4);  // below the last row
  EXPECT_EQ(TakeLog(), Lines{});
  EXPECT_EQ(mHistory.GetCurrent(), 3);
}

TEST_F(HistoryTest, ClearDeletesEveryActionWithoutUndoingIt) {
  Add("P"), Add("Q");
  TakeLog();
  mHistory.Clear();
  EXPECT_EQ(mHistory.GetCount(), 0);
  EXPECT_EQ(mHistory.GetCurrent(), -1);
  EXPECT_EQ(mDeleted, 2);
  EXPECT_EQ(TakeLog(), Lines{}) << "the changes stay";
  mHistory.Undo();
  mHistory.Redo();
  EXPECT_EQ(TakeLog(), Lines{});
}

// An action whose replay would record another action, as a container's row does.
class TNestingAction : public ActionItem {
 public:
  explicit TNestingAction(THistory* history) : mHistory(history) {}
  void Do() override { added = mHistory->Add("nested", std::make_unique<TNestingAction>(mHistory)); }
  size_t HeldBytes() const override { return 0; }
  THistory* mHistory;
  bool added = true;
};

TEST_F(HistoryTest, ActionsRecordedWhileARowReplaysAreDroppedAndTheLaterRowsStay) {
  auto owner = std::make_unique<TNestingAction>(&mHistory);
  TNestingAction* nesting = owner.get();
  mHistory.Add("outer", std::move(owner));
  Add("after");
  mHistory.JumpTo(-1);
  mHistory.JumpTo(1);
  EXPECT_FALSE(nesting->added);
  EXPECT_EQ(Labels(), (Lines{"outer", "after"}));
  EXPECT_EQ(mHistory.GetCurrent(), 1);
}

TEST_F(HistoryTest, EveryChangeIsAnnounced) {
  int calls = 0;
  mHistory.SetChangedCallback([](void* count) { ++*static_cast<int*>(count); }, &calls);
  Add("P");
  mHistory.Undo();
  mHistory.Redo();
  mHistory.JumpTo(-1);
  mHistory.Clear();
  EXPECT_EQ(calls, 5);
}

constexpr size_t kRowMB = size_t(1) << 20;

TEST_F(HistoryTest, PastItsBoundTheOldestRowsGoAndTheRestStillUndoAndRedo) {
  // Rows of 100 MB: two fit in the bound, a third pushes the oldest out.
  const struct {
    std::vector<size_t> rowsMb;
    Lines kept;
    long dropped;
  } cases[] = {
      {{100, 100}, {"r0", "r1"}, 0},
      {{100, 100, 100}, {"r1", "r2"}, 1},
      {{100, 100, 100, 100, 100}, {"r3", "r4"}, 3},
      {{10, 10, 250}, {"r2"}, 2},        // a large row takes the place of many small ones
      {{300}, {"r0"}, 0},                // one row past the bound stays: the newest always does
      {{10, 300}, {"r1"}, 1},
      {{300, 10}, {"r1"}, 1},
  };
  for (const auto& c : cases) {
    mHistory.Clear();
    mDeleted = 0;
    for (size_t i = 0; i < c.rowsMb.size(); ++i) Add("r" + std::to_string(i), c.rowsMb[i] * kRowMB);
    TakeLog();
    EXPECT_EQ(Labels(), c.kept) << testing::PrintToString(c.rowsMb);
    EXPECT_EQ(mHistory.GetDroppedCount(), c.dropped);
    EXPECT_EQ(mHistory.GetCurrent(), mHistory.GetCount() - 1) << "the newest row is the present";
    if (mHistory.GetCount() > 1) {
      EXPECT_LE(mHistory.GetHeldBytes(), kMaxHistoryBytes);
    }
    EXPECT_EQ(mDeleted, int(c.rowsMb.size() - c.kept.size())) << "dropped rows delete their actions";

    // Every row left undoes and redoes; the dropped ones are out of reach.
    mHistory.JumpTo(-1);
    Lines undone, redone;
    for (auto row = c.kept.rbegin(); row != c.kept.rend(); ++row) undone.push_back("-" + *row);
    for (const std::string& row : c.kept) redone.push_back("+" + row);
    EXPECT_EQ(TakeLog(), undone);
    mHistory.Undo();
    EXPECT_EQ(TakeLog(), Lines{});
    mHistory.JumpTo(mHistory.GetCount() - 1);
    EXPECT_EQ(TakeLog(), redone);
  }
}

TEST_F(HistoryTest, TheBoundCountsTheRedoTailUntilANewRowReplacesIt) {
  Add("a", 100 * kRowMB), Add("b", 100 * kRowMB);
  mHistory.Undo();
  EXPECT_EQ(mHistory.GetCount(), 2) << "an undone row is kept for redo";
  EXPECT_EQ(mHistory.GetDroppedCount(), 0);
  // The new row replaces b, so a still fits beside it: nothing applied is dropped for a
  // row that was undone.
  Add("c", 100 * kRowMB);
  EXPECT_EQ(Labels(), (Lines{"a", "c"}));
  EXPECT_EQ(mHistory.GetDroppedCount(), 0);
  EXPECT_EQ(mDeleted, 1) << "b went with the redo tail";
  EXPECT_EQ(mHistory.GetHeldBytes() / kRowMB, 200u);
}

TEST_F(HistoryTest, ThePaneIsToldHowManyRowsWentAndClearingStartsAgain) {
  EXPECT_EQ(mHistory.DroppedNotice(), "");
  Add("a", 200 * kRowMB), Add("b", 200 * kRowMB);
  EXPECT_EQ(mHistory.DroppedNotice(),
            "1 older change can no longer be undone: the History keeps at most 100000 changes and 256 MB.");
  Add("c", 200 * kRowMB);
  EXPECT_EQ(mHistory.DroppedNotice(),
            "2 older changes can no longer be undone: the History keeps at most 100000 changes and 256 MB.");
  mHistory.Clear();
  EXPECT_EQ(mHistory.DroppedNotice(), "");
  EXPECT_EQ(mHistory.GetHeldBytes(), 0u);
}

TEST_F(HistoryTest, PastTheRowBoundTheOldestRowsGoHoweverLittleTheyHold) {
  const struct {
    size_t rows;
    int undone;  // rows undone before the last one is added
    long dropped;
  } cases[] = {
      {kMaxHistoryRows, 0, 0},
      {kMaxHistoryRows + 1, 1, 0},  // the new row replaces an undone one: all fit
      {kMaxHistoryRows + 1, 0, 1},
      {kMaxHistoryRows + 3, 0, 3},
  };
  for (const auto& c : cases) {
    mHistory.Clear();
    mDeleted = 0;
    for (size_t i = 0; i + 1 < c.rows; ++i) Add("r" + std::to_string(i));
    for (int i = 0; i < c.undone; ++i) mHistory.Undo();
    Add("newest");
    TakeLog();
    const std::string label = "rows " + std::to_string(c.rows) + ", undone " + std::to_string(c.undone);
    EXPECT_EQ(size_t(mHistory.GetCount()), std::min(c.rows - size_t(c.undone), kMaxHistoryRows)) << label;
    EXPECT_EQ(mHistory.GetDroppedCount(), c.dropped) << label;
    EXPECT_EQ(mHistory.GetLabel(0), "r" + std::to_string(c.dropped)) << label << ": the oldest went";
    EXPECT_EQ(mHistory.GetLabel(mHistory.GetCount() - 1), "newest") << label;
    EXPECT_EQ(mHistory.GetCurrent(), mHistory.GetCount() - 1) << label;
    EXPECT_EQ(mDeleted, int(c.dropped) + c.undone) << label << ": dropped rows delete their actions";
    EXPECT_EQ(mHistory.DroppedNotice().rfind(std::to_string(c.dropped) + " older change", 0) == 0, c.dropped > 0)
        << mHistory.DroppedNotice();
  }
  // The oldest row left undoes; the one before it is out of reach.
  mHistory.JumpTo(0);
  TakeLog();
  mHistory.Undo();
  EXPECT_EQ(TakeLog(), Lines{"-r3"});
  mHistory.Undo();
  EXPECT_EQ(TakeLog(), Lines{});
}

TEST_F(HistoryTest, WorkLeftForTheReplaysEndRunsOnceAfterEveryRowAndBeforeThePaneHears) {
  // Each row's undo asks for a finish; the history runs them after the last row.
  std::vector<std::string>* log = &mLog;
  mHistory.SetChangedCallback([](void* lines) { static_cast<Lines*>(lines)->push_back("changed"); }, log);
  class TAskingAction : public ActionItem {
   public:
    TAskingAction(THistory* history, Lines* log) : mHistory(history), mLog(log) {}
    void Do() override { Ask("+"); }
    void Undo() override { Ask("-"); }
    size_t HeldBytes() const override { return 0; }

   private:
    void Ask(const char* step) {
      mLog->push_back(step);
      mHistory->AtReplayEnd([log = mLog, history = mHistory] {
        log->push_back(history->IsReplaying() ? "finish while replaying" : "finish after");
      });
    }
    THistory* mHistory;
    Lines* mLog;
  };
  for (int i = 0; i < 3; ++i) mHistory.Add("asks", std::make_unique<TAskingAction>(&mHistory, &mLog));
  TakeLog();
  mHistory.JumpTo(0);
  EXPECT_EQ(TakeLog(), (Lines{"-", "-", "finish while replaying", "finish while replaying", "changed"}));
  mHistory.Redo();
  EXPECT_EQ(TakeLog(), (Lines{"+", "finish while replaying", "changed"}));
  mHistory.SetChangedCallback(nullptr, nullptr);
}

TEST_F(HistoryTest, DroppingTheNewestRowLeavesItsChangeAndTheRowsBefore) {
  Add("a", kRowMB), Add("b", kRowMB);
  TakeLog();
  const size_t held = mHistory.GetHeldBytes();
  mHistory.DropNewest();
  EXPECT_EQ(Labels(), Lines{"a"});
  EXPECT_EQ(TakeLog(), Lines{}) << "not undone";
  EXPECT_LT(mHistory.GetHeldBytes(), held);
  EXPECT_EQ(mHistory.GetDroppedCount(), 0) << "no row went for the bound";
  mHistory.Undo();
  mHistory.DropNewest();  // the present is no longer the newest row: nothing goes
  EXPECT_EQ(Labels(), Lines{"a"});
}

}  // namespace
