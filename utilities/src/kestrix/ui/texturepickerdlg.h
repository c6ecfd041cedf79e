// The dialog of a new texture control: variable name (a script name), label and default
// texture, which its "..." button fills through the image selector.
#pragma once

#include "addcontroldialogs.h"

class TexturePickerDlg : public TAddControlDialog {
  wxDECLARE_DYNAMIC_CLASS(TexturePickerDlg);

 public:
  TexturePickerDlg() = default;
  TexturePickerDlg(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& pos, const wxSize& size,
                   long style) {
    Create(parent, id, caption, pos, size, style);
  }

  wxTextCtrl* mVariableText = nullptr;
  wxTextCtrl* mLabelText = nullptr;
  wxTextCtrl* mDefaultText = nullptr;


  TFieldProblem CheckFields() const override;

 protected:
  void CreateControls() override;
  wxWindow* FieldWindow(TControlField field) const override;

 private:
  void OnPickImage(wxCommandEvent& event);
  wxDECLARE_EVENT_TABLE();
};

// Runs the image selector over the game folder as a child of parent, with the frame's
// in-dialog flag set; the chosen texture name, or nothing when it was cancelled or the
// name could not stand in a script's quoted text (reported).
bool PickTextureName(wxWindow* parent, std::string* name);
