// Choice controls (GUI_Select): the label link and a single-selection list of the rows'
// descriptions. Choosing a row writes that row's value text, as the script spells it,
// as the call's first argument. Documentation controls (GUI_Doc): the label link and a
// text box; nothing typed into it is written back.
#pragma once

#include <wx/listbox.h>
#include <wx/textctrl.h>

#include <vector>

#include "propertykind.h"

// A choice shows this many rows at most; a longer one scrolls.
constexpr int kShownChoiceRows = 10;

class TChoiceProperty : public TPropertyKind {
 public:
  explicit TChoiceProperty(PropertyControls& controls);

  // A new list; the rows that follow go into it.
  void Add(const std::string& label);
  void AppendItem(const std::string& description, const std::string& value, bool select);
  void SetSelection(int index, int row);

  void Reset() override;
  void Connect(wxWindow& page) override;
  TCallRef RefOf(int index) const override;

  struct TControl {
    wxListBox* list;
    std::string label;
    int occurrence = 0;  // which call with the label is its own
  };
  int GetCount() const { return int(mControls.size()); }
  const TControl& Get(int index) const { return mControls[size_t(index)]; }

 private:
  void OnSelected(wxCommandEvent& event);
  bool Valid(int index) const { return index >= 0 && index < GetCount(); }

  std::vector<TControl> mControls;
  wxListBox* mCurrentChoice = nullptr;
};

class TDocProperty : public TPropertyKind {
 public:
  explicit TDocProperty(PropertyControls& controls);
  void Add(const std::string& text, const std::string& label);

  void Reset() override;
  TCallRef RefOf(int index) const override;

  struct TControl {
    wxTextCtrl* text;
    std::string label;
    int occurrence = 0;  // which call with the label is its own
  };
  int GetCount() const { return int(mControls.size()); }
  const TControl& Get(int index) const { return mControls[size_t(index)]; }

 private:
  std::vector<TControl> mControls;
};
