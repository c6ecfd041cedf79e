/*
 * Builds the rows of choice and documentation controls, and turns a list selection into a recorded
 * edit. A control's index in mControls must agree with the one IndexOf derives from an event. A
 * choice is filled in sequence: Add makes the list current, and the AppendItem calls that follow
 * go into it. A selection then runs through OnSelected to RecordChoice, with the label and
 * occurrence naming the call.
 */
#include "choiceproperty.h"

#include "dialoglayout.h"
#include "propertiespane.h"
#include "propertycontrols.h"
#include "propertyedit.h"
#include "scripttext.h"

TChoiceProperty::TChoiceProperty(PropertyControls& controls) : TPropertyKind(controls, kChoiceKind) {}

// Forgets the controls without destroying their windows. The current list is dropped too, so that
// a later AppendItem cannot reach a list of the old page.
void TChoiceProperty::Reset() {
  TPropertyKind::Reset();
  mControls.clear();
  mCurrentChoice = nullptr;
}

void TChoiceProperty::Connect(wxWindow& page) {
  TPropertyKind::Connect(page);
  page.Bind(wxEVT_LISTBOX, &TChoiceProperty::OnSelected, this, Kind().firstId, Kind().lastId);
}

TCallRef TChoiceProperty::RefOf(int index) const {
  if (!(Valid(index))) return {};
  return {mControls[size_t(index)].label, mControls[size_t(index)].occurrence};
}

void TChoiceProperty::Add(const std::string& label) {
  // Cleared before the id is taken: if none is left, the rows that follow are dropped instead of
  // landing in the previous list.
  mCurrentChoice = nullptr;
  const int id = TakeId();
  if (id < 0) return;
  AddLabelRow(id, label);
  wxBoxSizer* row = AddRow();
  auto* list = new wxListBox(ControlWindow(), id, wxDefaultPosition, wxSize(220, -1), 0, nullptr, wxLB_SINGLE);
  row->Add(list, 0, wxALIGN_CENTER_VERTICAL | wxLEFT | wxRIGHT, 5);
  // The list is still empty here; its height is set at idle time, once rows have been appended.
  ShowEveryListRow(list, kShownChoiceRows);
  mControls.push_back({list, label});
  mControls.back().occurrence = NextOccurrence(label);
  mCurrentChoice = list;
  FinishControl();
}

void TChoiceProperty::AppendItem(const std::string& description, const std::string&, bool select) {
  // The value text the row writes is read from the script when it is chosen.
  if (!mCurrentChoice) return;
  // The list is created unsorted, so row numbers follow the order of the calls, and RecordChoice
  // is given such a number.
  const int row = mCurrentChoice->Append(ToWx(description));
  if (select) mCurrentChoice->SetSelection(row);
}

void TChoiceProperty::SetSelection(int index, int row) {
  if (!Valid(index)) return;
  wxListBox* list = mControls[size_t(index)].list;
  // A row outside the list clears the selection: with three rows, 3 and -1 both do.
  if (row >= 0 && row < int(list->GetCount()))
    list->SetSelection(row);
  else
    list->SetSelection(wxNOT_FOUND);
}

void TChoiceProperty::OnSelected(wxCommandEvent& event) {
  const int index = IndexOf(event);
  TPropertyEdit* edit = &mOwner.Edit();
  if (!Valid(index) || !edit) return;
  const int row = mControls[size_t(index)].list->GetSelection();
  if (row != wxNOT_FOUND) edit->RecordChoice(index, RefOf(index), row);
}

TDocProperty::TDocProperty(PropertyControls& controls) : TPropertyKind(controls, kDocKind) {}

void TDocProperty::Reset() {
  TPropertyKind::Reset();
  mControls.clear();
}

TCallRef TDocProperty::RefOf(int index) const {
  if (!(index >= 0 && index < GetCount())) return {};
  return {mControls[size_t(index)].label, mControls[size_t(index)].occurrence};
}

void TDocProperty::Add(const std::string& text, const std::string& label) {
  const int id = TakeId();
  if (id < 0) return;
  AddLabelRow(id, label);
  wxBoxSizer* row = AddRow();
  auto* box = new wxTextCtrl(ControlWindow(), id, ToWx(text), wxDefaultPosition, wxSize(300, 200), wxTE_MULTILINE);
  row->Add(box, 0, wxALIGN_CENTER_VERTICAL | wxLEFT | wxRIGHT, 5);
  mControls.push_back({box, label});
  mControls.back().occurrence = NextOccurrence(label);
  FinishControl();
}
