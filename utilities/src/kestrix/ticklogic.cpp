#include "ticklogic.h"

std::vector<std::string> TTickLogic::ReportError(const std::string& current) {
  if (current == mLastErrorText) return {};
  mLastErrorText = current;
  return {"-------------------", current};
}

bool TTickLogic::CountDown() {
  if (mRerunCountdown < 0) return false;
  return --mRerunCountdown == 0;
}
