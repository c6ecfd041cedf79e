/*
 * Runs the wizard for a new particle, three chained pages for name, template and texture, and
 * makes script text from the choices. The templates are read once, while the template page is
 * built, and their texts are kept in the order of the list rows. A row number is therefore also
 * the index of its text, both for showing a description and for MakeScriptFromTemplate. The pages
 * hold the user's input, and NewParticle reads the texture from its page when a script is asked
 * for.
 */
#include "newparticlewizard.h"

#include <wx/button.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/stdpaths.h>

#include <algorithm>

#include "dialoglayout.h"
#include "kestrixframe.h"
#include "messagebox.h"
#include "preview.h"
#include "scripttext.h"
#include "texturepickerdlg.h"
#include "toolbarimages.h"

// The ids in these tables must match those given in the page constructors: 10004 is the template
// list and 10008 the texture button.
wxBEGIN_EVENT_TABLE(WizardPage1, wxWizardPageSimple)
  EVT_LISTBOX(10004, WizardPage1::ShowTemplateDescription)
wxEND_EVENT_TABLE()

wxBEGIN_EVENT_TABLE(WizardPage2, wxWizardPageSimple)
  EVT_BUTTON(10008, WizardPage2::OnPickTexture)
wxEND_EVENT_TABLE()

std::string TemplateFolder() {
  const std::string program = FromWx(wxStandardPaths::Get().GetExecutablePath());
  // The folder sits beside the program: /opt/tools/editor gives /opt/tools/templates. A path
  // without a slash gives ./templates, relative to the working folder.
  const size_t slash = program.rfind('/');
  return (slash == std::string::npos ? std::string(".") : program.substr(0, slash)) + "/templates";
}

// No event is handled on this page; the text field and the check box simply keep what the user
// enters.
WizardPage::WizardPage(wxWizard* parent) : wxWizardPageSimple(parent) {
  auto* column = new wxBoxSizer(wxVERTICAL);
  SetSizer(column);
  column->Add(5, 30, 0, wxALL, 5);
  column->Add(new wxStaticText(this, wxID_STATIC, _("Please enter a name for your new particle...")), 0,
              wxALIGN_CENTER_HORIZONTAL | wxALL, 5);
  mNameText = new wxTextCtrl(this, 10002, wxEmptyString);
  column->Add(mNameText, 0, wxEXPAND | wxALL, 10);
  column->Add(5, 5, 0, wxALL, 5);
  mAddToCurrentCheck = new wxCheckBox(this, 10009, _("Add to current particle system"));
  mAddToCurrentCheck->SetValue(false);
  column->Add(mAddToCurrentCheck, 0, wxALL, 5);
}

WizardPage1::WizardPage1(wxWizard* parent, const std::string& templateFolder) : wxWizardPageSimple(parent) {
  auto* column = new wxBoxSizer(wxVERTICAL);
  SetSizer(column);
  column->Add(new wxStaticText(this, wxID_STATIC, _("Select a template particle...")), 0,
              wxALIGN_CENTER_HORIZONTAL | wxALL, 5);
  mTemplateList = new wxListBox(this, 10004, wxDefaultPosition, wxDefaultSize, 0, nullptr, wxLB_SINGLE);
  column->Add(mTemplateList, 1, wxEXPAND | wxALL, 5);
  column->Add(5, 5, 0, wxALL, 5);
  mDescriptionList = new wxListBox(this, 10005, wxDefaultPosition, wxSize(-1, 50), 0, nullptr, wxLB_SINGLE);
  // The list only displays text, so it is disabled and takes neither clicks nor the key focus.
  mDescriptionList->Enable(false);
  column->Add(mDescriptionList, 0, wxEXPAND | wxALL, 5);

  std::vector<std::string> problems;
  const std::vector<TEffectTemplate> templates = ReadTemplateFolder(templateFolder, &problems);
  // A problem with a template goes to the output and does not stop the others from being listed.
  for (const std::string& problem : problems) OutputText(problem);
  if (templates.empty()) {
    ShowMessageBox(_("No templates found!"), _("Warning"), wxOK | wxCENTRE, nullptr);
    // The page stays usable but empty: with no texts stored, every index is out of range and
    // MakeScriptFromTemplate returns an empty string.
    return;
  }
  // The description box shows the longest description whole: every line, at full width.
  size_t rows = 3;
  int width = 0;
  // Descriptions of two and five lines give five rows; if none is longer than three lines, the
  // starting value of three stands.
  for (const TEffectTemplate& t : templates) {
    mTemplateList->Append(ToWx(t.name));
    // Name and text are added together, so row n belongs to mTemplateTexts[n]. Sorting the list or
    // skipping one of the two would pair names with the wrong texts.
    mTemplateTexts.push_back(t.text);
    const std::vector<std::string> lines = TemplateDescription(t.text);
    rows = std::max(rows, lines.size());
    for (const std::string& line : lines) width = std::max(width, mDescriptionList->GetTextExtent(ToWx(line)).x);
  }
  ShowListRows(mDescriptionList, int(rows));
  // A widest line of 310 pixels gives a least width of 350. The height is read back from the list,
  // so the row count has to be set first.
  mDescriptionList->SetMinSize(wxSize(width + 40, mDescriptionList->GetMinSize().y));
}

void WizardPage1::ShowTemplateDescription(wxCommandEvent&) {
  const int selected = mTemplateList->GetSelection();
  // With nothing selected the toolkit returns -1; the description shown before then stays, since
  // the list is cleared only after this check.
  if (selected < 0 || selected >= int(mTemplateTexts.size())) return;
  mDescriptionList->Clear();
  for (const std::string& line : TemplateDescription(mTemplateTexts[size_t(selected)]))
    mDescriptionList->Append(ToWx(line));
}

WizardPage2::WizardPage2(wxWizard* parent) : wxWizardPageSimple(parent) {
  auto* column = new wxBoxSizer(wxVERTICAL);
  SetSizer(column);
  column->Add(new wxStaticText(this, wxID_STATIC, _("Select a texture to use for the particle...")), 0,
              wxALIGN_CENTER_HORIZONTAL | wxALL, 5);
  column->Add(5, 5, 0, wxALL, 5);
  mTextureText = new wxTextCtrl(this, 10007, _("Default"), wxDefaultPosition, wxSize(200, -1));
  // The field cannot be typed into, so its text changes only through the Pick Texture button.
  // Without a pick, the initial word is what goes to the script maker as the texture name.
  mTextureText->Enable(false);
  column->Add(mTextureText, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 5);
  column->Add(5, 5, 0, wxALL, 5);
  column->Add(new wxButton(this, 10008, _("Pick Texture"), wxDefaultPosition, wxSize(100, -1)), 0,
              wxALIGN_CENTER_HORIZONTAL | wxALL, 5);
}

void WizardPage2::OnPickTexture(wxCommandEvent&) {
  std::string name;
  // When the picker returns false, the earlier choice is kept.
  if (PickTextureName(this, &name)) mTextureText->SetValue(ToWx(name));
}

NewParticle::NewParticle(wxWindow* parent, wxWindowID id, const wxPoint& pos) : mTemplateFolder(TemplateFolder()) {
  // Extra styles take effect only when set before the window is created, hence the separate Create
  // call after this.
  SetExtraStyle(wxWIZARD_EX_HELPBUTTON);
  Create(parent, id, _("New Particle"), PictureBitmap("wizard"), pos,
         wxCAPTION | wxCLOSE_BOX | wxSYSTEM_MENU | wxRESIZE_BORDER);
  mNamePage = new WizardPage(this);
  mTemplatePage = new WizardPage1(this, mTemplateFolder);
  mTexturePage = new WizardPage2(this);
  // Chain links both ways, so Back and Next follow the same order: name, template, texture.
  wxWizardPageSimple::Chain(mNamePage, mTemplatePage);
  wxWizardPageSimple::Chain(mTemplatePage, mTexturePage);
  for (wxWizardPage* page : {(wxWizardPage*)mNamePage, (wxWizardPage*)mTemplatePage, (wxWizardPage*)mTexturePage}) {
    // Each page is fitted first and then added to the page area, which lets the wizard grow to
    // hold the largest one.
    FitControlsToText(page);
    GetPageAreaSizer()->Add(page);
  }
  // Each page starts with its field in focus, so the keyboard alone gets through.
  Bind(wxEVT_WIZARD_PAGE_SHOWN, [this](wxWizardEvent& event) {
    event.Skip();
    if (event.GetPage() == mNamePage) mNamePage->mNameText->SetFocus();
    if (event.GetPage() == mTemplatePage) mTemplatePage->mTemplateList->SetFocus();
    // This page has no field to type in, so the focus goes to the forward button, which is Finish
    // on the last page.
    if (event.GetPage() == mTexturePage)
      if (wxWindow* finish = FindWindow(wxID_FORWARD)) finish->SetFocus();
  });
}

// False means the user cancelled. The pages live as long as the wizard object, so their fields can
// still be read after this returns.
bool NewParticle::Run() { return RunWizard(mNamePage); }

std::string NewParticle::MakeScriptFromTemplate(int index, std::vector<std::string>* textures) const {
  // An index outside the list, such as -1 for no selection, gives an empty script and leaves
  // textures untouched.
  if (index < 0 || index >= int(mTemplatePage->mTemplateTexts.size())) return "";
  // The leading colons choose the free function; inside the class the bare name would mean this
  // method.
  return ::MakeScriptFromTemplate(TemplateBody(mTemplatePage->mTemplateTexts[size_t(index)]),
                                  FromWx(mTexturePage->mTextureText->GetValue()), mTemplateFolder, textures);
}
