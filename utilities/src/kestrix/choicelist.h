// The multiple-choice dialog's rows: descriptions and values side by side, one selected
// row, and the default option held as the text of a description.
#pragma once

#include <string>
#include <vector>

#include "controlinsertion.h"

class TChoiceList {
 public:
  static constexpr const char* kNoDefault = "No Default Set";

  const std::vector<TChoiceRow>& GetRows() const { return mRows; }
  int GetSelected() const { return mSelected; }
  const std::string& GetDefaultOption() const { return mDefaultOption; }

  // Selecting a row of either column selects the same row in both; -1 or a row past the
  // end selects nothing.
  void Select(int row);
  // Appends the row as typed and selects it.
  void Add(const std::string& description, const std::string& value);
  // Removes the selected row; a default naming its description (exactly) is cleared.
  void DeleteSelected();
  // Removes every row and the default text (also "No Default Set").
  void DeleteAll();
  // Move the selected row one place; it stays selected. Nothing at either end.
  void MoveUp();
  void MoveDown();
  // The selected row's description becomes the default; false when no row is selected.
  bool SetDefault();

 private:
  void Swap(int a, int b);

  std::vector<TChoiceRow> mRows;
  int mSelected = -1;
  std::string mDefaultOption = kNoDefault;
};
