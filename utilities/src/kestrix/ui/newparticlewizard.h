// The new-effect wizard: a name, a template from the templates folder beside the
// program (with its description), and a texture picked through the image selector.
#pragma once

#include <wx/checkbox.h>
#include <wx/listbox.h>
#include <wx/textctrl.h>
#include <wx/wizard.h>

#include <string>
#include <vector>

#include "effecttemplate.h"

class WizardPage : public wxWizardPageSimple {
 public:
  explicit WizardPage(wxWizard* parent);
  wxTextCtrl* mNameText = nullptr;
  wxCheckBox* mAddToCurrentCheck = nullptr;
};

class WizardPage1 : public wxWizardPageSimple {
 public:
  WizardPage1(wxWizard* parent, const std::string& templateFolder);
  void ShowTemplateDescription(wxCommandEvent& event);

  wxListBox* mTemplateList = nullptr;
  wxListBox* mDescriptionList = nullptr;
  std::vector<std::string> mTemplateTexts;  // in the order of mTemplateList

 private:
  wxDECLARE_EVENT_TABLE();
};

class WizardPage2 : public wxWizardPageSimple {
 public:
  explicit WizardPage2(wxWizard* parent);
  wxTextCtrl* mTextureText = nullptr;

 private:
  void OnPickTexture(wxCommandEvent& event);
  wxDECLARE_EVENT_TABLE();
};

class NewParticle : public wxWizard {
 public:
  NewParticle(wxWindow* parent, wxWindowID id, const wxPoint& pos);
  bool Run();
  // The new effect's text from template index; the template's own texture files are
  // appended to textures when the default texture was kept.
  std::string MakeScriptFromTemplate(int index, std::vector<std::string>* textures) const;

  WizardPage* mNamePage = nullptr;
  WizardPage1* mTemplatePage = nullptr;
  WizardPage2* mTexturePage = nullptr;
  std::string mTemplateFolder;
};

// The "templates" folder beside the program file.
std::string TemplateFolder();
