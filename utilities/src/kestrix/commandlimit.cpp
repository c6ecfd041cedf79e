#include "commandlimit.h"

#include <string>

#include "fxsprite.h"

namespace {

TCommandLimit* gCommand = nullptr;  // the outermost command under way
u64 gLastSerial = 0;

// What a run says when the command's time ran out before its own: it did not overrun.
const char* CommandStopText() {
  static const std::string text =
      "not finished: the command's " + std::to_string(kCommandBudgetMs / 1000) + " s for scripts ran out";
  return text.c_str();
}

}  // namespace

TCommandLimit::TCommandLimit() {
  if (gCommand) return;
  gCommand = this;
  mSerial = ++gLastSerial;
  mBudget.emplace(nullptr, kCommandBudgetMs, CommandStopText());
}

TCommandLimit::~TCommandLimit() {
  if (gCommand == this) gCommand = nullptr;
}

bool TCommandLimit::IsSpent() { return gCommand && gCommand->mBudget && gCommand->mBudget->IsOver(); }

void TCommandLimit::NoteStopped(const std::shared_ptr<TFxSprite>& sprite) {
  if (gCommand) gCommand->mStopped.push_back(sprite);
}

bool TCommandLimit::WasStopped(const TFxSprite* sprite) {
  if (!gCommand || !sprite) return false;
  // A sprite gone since cannot be confused with a new one at its address: its entry no
  // longer locks.
  for (const std::weak_ptr<TFxSprite>& stopped : gCommand->mStopped)
    if (stopped.lock().get() == sprite) return true;
  return false;
}

u64 TCommandLimit::GetSerial() { return gCommand ? gCommand->mSerial : 0; }

TCommandLimit::TPause::TPause() {
  // The command's limit stops during the pause, and starts again with what it had
  // left. Only a limit nothing else is bounded by can stop (never during a run).
  if (!gCommand || !gCommand->mBudget || !gCommand->mBudget->IsInnermost()) return;
  mLeft = gCommand->mBudget->GetMsLeft();
  gCommand->mBudget.reset();
}

TCommandLimit::TPause::~TPause() {
  if (mLeft && gCommand && !gCommand->mBudget) gCommand->mBudget.emplace(nullptr, *mLeft, CommandStopText());
}
