// The dialogs whose fields the add-control commands turn into control calls: range
// slider, colour picker, documentation text, keyframe graph and blend-mode selector.
// They only collect text; the commands prefill, check and format.
#pragma once

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/dialog.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "controlinsertion.h"
#include "dialoglayout.h"

// One base for the five: the two-step creation and the empty image answers.
class TAddControlDialog : public wxDialog {
 public:
  // Second step after the default constructor, or called by the full constructors. Until it has
  // run, a default-constructed dialog has no window and its control pointers are null.
  bool Create(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& pos, const wxSize& size,
              long style);
  static bool ShowToolTips() { return true; }
  // The resource name is ignored: the answer is the null bitmap, for which IsOk() is false.
  wxBitmap GetBitmapResource(const wxString&) { return wxNullBitmap; }
  wxIcon GetIconResource(const wxString&) { return wxNullIcon; }

  // OK keeps the dialog open, with a message that names the field and that field
  // focused, while CheckFields finds one that cannot go into the call.
  bool Validate() override;
  // Pure, so each dialog decides which of its own fields to check. Being const, a check can read
  // the controls but cannot replace the pointers to them.
  virtual TFieldProblem CheckFields() const = 0;

 protected:
  // Pure in this class, so it must not be called from a constructor of TAddControlDialog: at that
  // point the derived part does not exist yet.
  virtual void CreateControls() = 0;
  // The window of a field CheckFields names; null when the dialog has none.
  virtual wxWindow* FieldWindow(TControlField field) const = 0;
};

class AddRangeSlider : public TAddControlDialog {
  // Gives the class wxWidgets run-time type information. It needs the matching implement macro in
  // one source file and a default constructor.
  wxDECLARE_DYNAMIC_CLASS(AddRangeSlider);

 public:
  AddRangeSlider() = default;
  AddRangeSlider(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& pos, const wxSize& size,
                 long style) {
    // Called from this class's own constructor body, so virtual calls made during creation reach
    // the overrides here. A class derived from this one would not get its own overrides called
    // from this constructor.
    Create(parent, id, caption, pos, size, style);
  }

  // Public so that the commands can prefill and read the fields directly. As child windows the
  // controls belong to the toolkit's window tree and must not be deleted through these pointers.
  wxTextCtrl* mVariableNameCtrl = nullptr;
  wxTextCtrl* mLabelCtrl = nullptr;
  wxTextCtrl* mDefaultValueCtrl = nullptr;
  wxTextCtrl* mLowRangeCtrl = nullptr;
  wxTextCtrl* mHighRangeCtrl = nullptr;


  TFieldProblem CheckFields() const override;

 protected:
  void CreateControls() override;
  wxWindow* FieldWindow(TControlField field) const override;
};

class CAddColorPickerDlg : public TAddControlDialog {
  wxDECLARE_DYNAMIC_CLASS(CAddColorPickerDlg);

 public:
  CAddColorPickerDlg() = default;
  CAddColorPickerDlg(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& pos,
                     const wxSize& size, long style) {
    Create(parent, id, caption, pos, size, style);
  }

  wxTextCtrl* mVariableNameCtrl = nullptr;
  wxTextCtrl* mLabelCtrl = nullptr;
  wxButton* mColorButton = nullptr;  // its background colour is the chosen colour

  TFieldProblem CheckFields() const override;

 protected:
  void CreateControls() override;
  wxWindow* FieldWindow(TControlField field) const override;

 private:
  void OnChooseColor(wxCommandEvent& event);
  // Goes with an event table in the source file that connects the handler above. The dialogs
  // without handlers of their own declare no table and inherit the base's.
  wxDECLARE_EVENT_TABLE();
};

class CAddDocumentationControlDlg : public TAddControlDialog {
  wxDECLARE_DYNAMIC_CLASS(CAddDocumentationControlDlg);

 public:
  CAddDocumentationControlDlg() = default;
  CAddDocumentationControlDlg(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& pos,
                              const wxSize& size, long style) {
    Create(parent, id, caption, pos, size, style);
  }

  // The only one of the five dialogs without a variable name field.
  wxTextCtrl* mLabelCtrl = nullptr;
  wxTextCtrl* mDescriptionCtrl = nullptr;

  TFieldProblem CheckFields() const override;

 protected:
  void CreateControls() override;
  wxWindow* FieldWindow(TControlField field) const override;
};

class AddGraphDlg : public TAddControlDialog {
  wxDECLARE_DYNAMIC_CLASS(AddGraphDlg);

 public:
  AddGraphDlg() = default;
  AddGraphDlg(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& pos, const wxSize& size,
              long style) {
    Create(parent, id, caption, pos, size, style);
  }

  wxTextCtrl* mVariableNameCtrl = nullptr;
  wxTextCtrl* mLabelCtrl = nullptr;
  // The choice comes with three minimum and three maximum fields, A to C. Their labels and the two
  // heading texts are members as well, so that they can still be reached after creation.
  wxChoice* mTypeChoice = nullptr;
  wxStaticText* mMinValuesText = nullptr;
  wxStaticText* mMinLabelA = nullptr;
  wxTextCtrl* mMinCtrlA = nullptr;
  wxStaticText* mMinLabelB = nullptr;
  wxTextCtrl* mMinCtrlB = nullptr;
  wxStaticText* mMinLabelC = nullptr;
  wxTextCtrl* mMinCtrlC = nullptr;
  wxStaticText* mMaxValuesText = nullptr;
  wxStaticText* mMaxLabelA = nullptr;
  wxTextCtrl* mMaxCtrlA = nullptr;
  wxStaticText* mMaxLabelB = nullptr;
  wxTextCtrl* mMaxCtrlB = nullptr;
  wxStaticText* mMaxLabelC = nullptr;
  wxTextCtrl* mMaxCtrlC = nullptr;

  TFieldProblem CheckFields() const override;

 protected:
  void CreateControls() override;
  wxWindow* FieldWindow(TControlField field) const override;

 private:
  void OnTypeSelected(wxCommandEvent& event);
  void OnHelp(wxCommandEvent& event);
  wxDECLARE_EVENT_TABLE();
};

class CAddBlendModeSelectorDlg : public TAddControlDialog {
  wxDECLARE_DYNAMIC_CLASS(CAddBlendModeSelectorDlg);

 public:
  CAddBlendModeSelectorDlg() = default;
  CAddBlendModeSelectorDlg(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& pos,
                           const wxSize& size, long style) {
    Create(parent, id, caption, pos, size, style);
  }

  wxTextCtrl* mVariableNameCtrl = nullptr;
  wxTextCtrl* mLabelCtrl = nullptr;

  TFieldProblem CheckFields() const override;

 protected:
  void CreateControls() override;
  wxWindow* FieldWindow(TControlField field) const override;
};
