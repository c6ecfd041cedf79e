// The dialog of a new choice control: variable name, label, the rows of descriptions and
// values, and the default option. The rows live in a TChoiceList; the two list boxes
// show it.
#pragma once

#include <wx/button.h>
#include <wx/listbox.h>

#include "addcontroldialogs.h"
#include "choicelist.h"

class AddMultipleChoiceDialog : public TAddControlDialog {
  wxDECLARE_DYNAMIC_CLASS(AddMultipleChoiceDialog);

 public:
  AddMultipleChoiceDialog() = default;
  AddMultipleChoiceDialog(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& pos,
                          const wxSize& size, long style) {
    Create(parent, id, caption, pos, size, style);
  }

  const TChoiceList& GetChoices() const { return mChoices; }

  wxTextCtrl* mVariableNameCtrl = nullptr;
  wxTextCtrl* mLabelCtrl = nullptr;
  wxListBox* mDescriptionList = nullptr;
  wxListBox* mValueList = nullptr;
  wxButton* mUpButton = nullptr;
  wxButton* mDownButton = nullptr;
  wxButton* mSetDefaultButton = nullptr;
  wxStaticText* mDefaultOptionText = nullptr;
  wxTextCtrl* mNewDescriptionCtrl = nullptr;
  wxTextCtrl* mNewValueCtrl = nullptr;

  TFieldProblem CheckFields() const override;

 protected:
  void CreateControls() override;
  wxWindow* FieldWindow(TControlField field) const override;

 private:
  void OnDescriptionSelected(wxCommandEvent& event);
  void OnValueSelected(wxCommandEvent& event);
  void OnMoveUp(wxCommandEvent& event);
  void OnMoveDown(wxCommandEvent& event);
  void OnSetDefault(wxCommandEvent& event);
  void OnAddItem(wxCommandEvent& event);
  void OnDeleteItem(wxCommandEvent& event);
  void OnDeleteAllItems(wxCommandEvent& event);
  // Shows the rows, the selection and the default text of mChoices.
  void ShowChoices();

  TChoiceList mChoices;
  wxDECLARE_EVENT_TABLE();
};
