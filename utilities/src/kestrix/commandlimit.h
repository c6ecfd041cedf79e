// One user command's time for the layers' scripts. A command that runs layers (opening,
// appending, a container's load, re-running every layer, moving a layer, closing layers
// or quitting with their finalisers, undoing or redoing these) has kCommandBudgetMs for
// all its runs and every state it throws away; each run keeps kLoadBudgetMs of its own
// inside that. A run stopped by its own limit ends that layer's runs in the command, so a
// looping layer costs one limit; once the command's time is spent no run starts, and the
// preview keeps those layers without running them. A run the command's end stops fails
// with "not finished: the command's 5 s for scripts ran out", not as running too long.
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "core/base/qotypes.h"
#include "core/script/scriptbudget.h"

class TFxSprite;

class TCommandLimit {
 public:
  // Made on the stack around a whole command (GUI thread only); one made while another
  // lives is part of that command.
  TCommandLimit();
  ~TCommandLimit();
  TCommandLimit(const TCommandLimit&) = delete;
  TCommandLimit& operator=(const TCommandLimit&) = delete;

  // The command under way has spent its time: no further run may start. False outside
  // any command.
  static bool IsSpent();
  // The layer's run was stopped by its limit: its later runs in this command do not start.
  static void NoteStopped(const std::shared_ptr<TFxSprite>& sprite);
  static bool WasStopped(const TFxSprite* sprite);
  // Tells the command under way apart from every other one; 0 outside any.
  static u64 GetSerial();

  // Time in the middle of a command that is no script's: the user is asked something
  // (whether to save, a file name, a report to read), or the Script page and the panes
  // show what the command changed (the editor's page and view take it on every call,
  // unclockedwindows.h). Made on the stack around it; inside a run it changes nothing.
  class TPause {
   public:
    TPause();
    ~TPause();
    TPause(const TPause&) = delete;
    TPause& operator=(const TPause&) = delete;

   private:
    std::optional<u32> mLeft;  // what the command had left when the pause began
  };

 private:
  std::optional<TScriptBudget> mBudget;  // the outermost only
  std::vector<std::weak_ptr<TFxSprite>> mStopped;
  u64 mSerial = 0;
};
