/*
 * Keeps mSelected either -1 or the index of a row through each change of the list, because
 * DeleteSelected and SetDefault index mRows after testing for a negative value alone.
 */
#include "choicelist.h"

#include <utility>

void TChoiceList::Select(int row) { mSelected = row >= 0 && row < int(mRows.size()) ? row : -1; }

void TChoiceList::Add(const std::string& description, const std::string& value) {
  mRows.push_back({description, value});
  mSelected = int(mRows.size()) - 1;
}

void TChoiceList::DeleteSelected() {
  if (mSelected < 0) return;
  // Has to come before the erase, while the row's description can still be read.
  if (mDefaultOption == mRows[size_t(mSelected)].description) mDefaultOption.clear();
  mRows.erase(mRows.begin() + mSelected);
  mSelected = -1;
}

void TChoiceList::DeleteAll() {
  mRows.clear();
  mSelected = -1;
  mDefaultOption.clear();
}

void TChoiceList::Swap(int a, int b) {
  // The default is held as text, so it follows its row through a move without any change here.
  std::swap(mRows[size_t(a)], mRows[size_t(b)]);
  mSelected = b;
}

void TChoiceList::MoveUp() {
  if (mSelected > 0) Swap(mSelected, mSelected - 1);
}

void TChoiceList::MoveDown() {
  if (mSelected >= 0 && mSelected + 1 < int(mRows.size())) Swap(mSelected, mSelected + 1);
}

bool TChoiceList::SetDefault() {
  if (mSelected < 0) return false;
  mDefaultOption = mRows[size_t(mSelected)].description;
  return true;
}
