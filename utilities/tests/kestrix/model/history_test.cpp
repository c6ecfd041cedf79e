// The undo history: rows, the present, undo and redo, truncation of the redo tail by a
// new action, jumping to a clicked row, clearing, and replays that record nothing.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "history.h"

namespace {

// Logs "+name" when applied and "-name" when undone; counts deletions.
class TLogAction : public ActionItem {
 public:
  TLogAction(std::string name, std::vector<std::string>* log, int* deleted) : mName(std::move(name)), mLog(log), mDeleted(deleted) {}
  ~TLogAction() override { ++*mDeleted; }
  void Do() override { mLog->push_back("+" + mName); }
  void Undo() override { mLog->push_back("-" + mName); }

 private:
  std::string mName;
  std::vector<std::string>* mLog;
  int* mDeleted;
};

class HistoryTest : public ::testing::Test {
 protected:
  void Add(const std::string& name) { mHistory.Add(name, std::make_unique<TLogAction>(name, &mLog, &mDeleted)); }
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
  void Do() override { added = mHistory->Add("nested", std::make_unique<ActionItem>()); }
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

}  // namespace
