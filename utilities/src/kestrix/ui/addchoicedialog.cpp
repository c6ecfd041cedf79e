/*
 * Edits the rows of a new choice control in two list boxes that show the same TChoiceList side by
 * side, descriptions left and values right. mChoices is the one holder of rows, selection and
 * default option: a button handler changes it first and then calls ShowChoices to redraw from it.
 * The variable name and label live in their text fields alone. The inherited Validate reaches this
 * class through CheckFields and FieldWindow.
 */
#include "addchoicedialog.h"

#include <wx/msgdlg.h>

#include "messagebox.h"
#include "scripttext.h"

wxIMPLEMENT_DYNAMIC_CLASS(AddMultipleChoiceDialog, wxDialog);

// The ids tie each handler to the control CreateControls makes with the same number; changing one
// side alone leaves that control without a response. The table names wxDialog as its base, so the
// lookup goes on there and would pass by an event table added to TAddControlDialog.
wxBEGIN_EVENT_TABLE(AddMultipleChoiceDialog, wxDialog)
  EVT_LISTBOX(10002, AddMultipleChoiceDialog::OnDescriptionSelected)
  EVT_LISTBOX(10003, AddMultipleChoiceDialog::OnValueSelected)
  EVT_BUTTON(10010, AddMultipleChoiceDialog::OnMoveUp)
  EVT_BUTTON(10011, AddMultipleChoiceDialog::OnMoveDown)
  EVT_BUTTON(10012, AddMultipleChoiceDialog::OnSetDefault)
  EVT_BUTTON(10006, AddMultipleChoiceDialog::OnAddItem)
  EVT_BUTTON(10007, AddMultipleChoiceDialog::OnDeleteItem)
  EVT_BUTTON(10008, AddMultipleChoiceDialog::OnDeleteAllItems)
wxEND_EVENT_TABLE()

void AddMultipleChoiceDialog::CreateControls() {
  wxBoxSizer* column = AddDialogColumn(this);
  AddLabel(this, AddRow(column, true), _("Enter values for multiple choice..."));
  wxBoxSizer* row = AddRow(column);
  AddLabel(this, row, _("Variable name"));
  mVariableNameCtrl = AddField(this, row, 10009, 160);
  row = AddRow(column);
  AddLabel(this, row, _("Label"));
  mLabelCtrl = AddField(this, row, 10001, 205);
  AddLabel(this, AddRow(column), _("Choices:"));

  row = AddRow(column, true);
  // Both boxes are filled in the same order, so one index means the same row in either of them and
  // in mChoices. Sorting just one box would break that.
  mDescriptionList = new wxListBox(this, 10002, wxDefaultPosition, wxDefaultSize, 0, nullptr, wxLB_SINGLE);
  row->Add(mDescriptionList, 0, wxEXPAND);
  mValueList = new wxListBox(this, 10003, wxDefaultPosition, wxSize(70, -1), 0, nullptr, wxLB_SINGLE);
  row->Add(mValueList, 0, wxEXPAND);
  auto* buttons = new wxBoxSizer(wxVERTICAL);
  row->Add(buttons, 0, wxEXPAND | wxALL, 5);
  mUpButton = new wxButton(this, 10010, _("UP"), wxDefaultPosition, wxSize(30, -1));
  buttons->Add(mUpButton, 0, wxALL, 5);
  mDownButton = new wxButton(this, 10011, _("DN"), wxDefaultPosition, wxSize(30, -1));
  buttons->Add(mDownButton, 0, wxALL, 5);
  buttons->Add(new wxStaticText(this, wxID_STATIC, _("Default Option:")), 0, 0, 0);
  auto* defaultRow = new wxBoxSizer(wxHORIZONTAL);
  buttons->Add(defaultRow, 1, wxALL, 5);
  mSetDefaultButton = new wxButton(this, 10012, _("Set"), wxDefaultPosition, wxSize(30, -1), 0, wxDefaultValidator,
                                   "SetDefaultOptionBtn");
  defaultRow->Add(mSetDefaultButton, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
  mDefaultOptionText = new wxStaticText(this, wxID_STATIC, _(TChoiceList::kNoDefault), wxDefaultPosition,
                                        wxDefaultSize, 0, "DefaultOptionText");
  defaultRow->Add(mDefaultOptionText, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);

  AddLabel(this, AddRow(column), _("Add Item:"));
  row = new wxBoxSizer(wxHORIZONTAL);
  column->Add(row, 0, wxLEFT | wxRIGHT, 5);
  AddLabel(this, row, _("Description:"));
  row->Add(85, 5, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
  AddLabel(this, row, _("Value:"));
  row = new wxBoxSizer(wxHORIZONTAL);
  column->Add(row, 0, wxALIGN_CENTER_HORIZONTAL | wxLEFT | wxRIGHT | wxBOTTOM, 5);
  mNewDescriptionCtrl = AddField(this, row, 10004, 150);
  mNewValueCtrl = AddField(this, row, 10005, 70);
  row->Add(new wxButton(this, 10006, _("Add"), wxDefaultPosition, wxSize(40, -1)), 0, wxALIGN_CENTER_VERTICAL | wxALL,
           5);
  row = AddRow(column);
  row->Add(new wxButton(this, 10007, _("Delete selected item")), 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
  row->Add(new wxButton(this, 10008, _("Delete all items")), 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
  AddButtonRow(this, column);
}

// Rebuilds both boxes instead of patching them, so they cannot drift from mChoices whatever the
// handler changed. Clear also drops the boxes' selection, so it is set again from mChoices, after
// the rows are in. SetSelection called from code sends no list box event, so this does not run the
// selection handlers.
void AddMultipleChoiceDialog::ShowChoices() {
  mDescriptionList->Clear();
  mValueList->Clear();
  for (const TChoiceRow& row : mChoices.GetRows()) {
    mDescriptionList->Append(ToWx(row.description));
    mValueList->Append(ToWx(row.value));
  }
  const int selected = mChoices.GetSelected();
  mDescriptionList->SetSelection(selected);
  mValueList->SetSelection(selected);
  mDefaultOptionText->SetLabelText(ToWx(mChoices.GetDefaultOption()));
}

// The click goes into mChoices first, and the other box then follows the index mChoices holds, not
// the click itself. A full ShowChoices is not needed, as the rows stay the same.
void AddMultipleChoiceDialog::OnDescriptionSelected(wxCommandEvent&) {
  mChoices.Select(mDescriptionList->GetSelection());
  mValueList->SetSelection(mChoices.GetSelected());
}

void AddMultipleChoiceDialog::OnValueSelected(wxCommandEvent&) {
  mChoices.Select(mValueList->GetSelection());
  mDescriptionList->SetSelection(mChoices.GetSelected());
}

// Moves the row in mChoices, and the redraw then puts the highlight wherever mChoices now has its
// selection.
void AddMultipleChoiceDialog::OnMoveUp(wxCommandEvent&) {
  mChoices.MoveUp();
  ShowChoices();
}

void AddMultipleChoiceDialog::OnMoveDown(wxCommandEvent&) {
  mChoices.MoveDown();
  ShowChoices();
}

// A false result means there was no row to take as the default; the message is shown and the
// default text stays as it was.
void AddMultipleChoiceDialog::OnSetDefault(wxCommandEvent&) {
  if (!mChoices.SetDefault()) {
    ShowMessageBox(_("No items found or selected in list."), _("Error"), wxOK | wxCENTRE, nullptr);
    return;
  }
  ShowChoices();
}

// The two entry fields keep their text after the row is added, so a similar row can be made by
// editing them.
void AddMultipleChoiceDialog::OnAddItem(wxCommandEvent&) {
  mChoices.Add(FromWx(mNewDescriptionCtrl->GetValue()), FromWx(mNewValueCtrl->GetValue()));
  ShowChoices();
}

void AddMultipleChoiceDialog::OnDeleteItem(wxCommandEvent&) {
  mChoices.DeleteSelected();
  ShowChoices();
}

void AddMultipleChoiceDialog::OnDeleteAllItems(wxCommandEvent&) {
  mChoices.DeleteAll();
  ShowChoices();
}

// The first problem found is the one reported: with a bad variable name and bad rows the user sees
// the name message first. The label is not checked.
TFieldProblem AddMultipleChoiceDialog::CheckFields() const {
  if (TFieldProblem problem = CheckVariableName(FromWx(mVariableNameCtrl->GetValue()))) return problem;
  return CheckChoiceRows(mChoices.GetRows());
}

wxWindow* AddMultipleChoiceDialog::FieldWindow(TControlField field) const {
  switch (field) {
    case TControlField::kVariableName: return mVariableNameCtrl;
    case TControlField::kLabel: return mLabelCtrl;
    // A problem with the rows puts the focus on the new description field, where a row is typed
    // in, not on a list box.
    case TControlField::kChoices: return mNewDescriptionCtrl;
    default: return nullptr;
  }
}
