/*
 * Builds the docked pane and passes the script's control-building calls on to the property kinds,
 * which fill the Properties page. The kinds outlive the pages: on a rebuild they are reset, a
 * fresh page is made, and they are connected to it again. A tab choice travels from the notebook
 * event through LayerTabChosen to the handler set from outside. The code counts on page 0 being
 * Properties and page 1 being Script, so AddScriptPage has to come before anything that shows the
 * script.
 */
#include "propertiesmanager.h"

#include <wx/aui/aui.h>
#include <wx/stc/stc.h>

#include "choiceproperty.h"
#include "colorproperty.h"
#include "propertiespanel.h"
#include "propertyedit.h"
#include "scripttext.h"
#include "sliderproperty.h"
#include "textureproperty.h"

namespace {
// The tab strip binds its page-change handler to kIdLayerTabs, so the window and the binding must
// keep using the same id.
enum : int { kIdLayerTabs = 22700, kIdPages = 11009, kIdControlWindow = 11004 };
const char* const kPropertiesPageName = "Properties";
}  // namespace

GlobalPanel::GlobalPanel(wxWindow* parent)
    : wxPanel(parent, wxID_ANY, wxDefaultPosition, wxSize(300, 150), wxTAB_TRAVERSAL | wxNO_BORDER, "panel") {
  Bind(wxEVT_MOUSE_CAPTURE_LOST, [](wxMouseCaptureLostEvent& event) { event.Skip(); });
}

PropertiesTabNotebook::PropertiesTabNotebook(wxWindow* parent, PropertiesManager* manager)
    : wxNotebook(parent, kIdLayerTabs, wxDefaultPosition, wxSize(300, 28), 0, "notebook"), mManager(manager) {
  Bind(wxEVT_NOTEBOOK_PAGE_CHANGED, &PropertiesTabNotebook::OnPageChanged, this, kIdLayerTabs);
}

void PropertiesTabNotebook::OnPageChanged(wxBookCtrlEvent& event) {
  // A negative selection means that no tab is chosen, so there is no layer index to pass on.
  if (event.GetSelection() >= 0) mManager->LayerTabChosen(event.GetSelection());
}

PropertiesManager::PropertiesManager(wxWindow* parent, wxAuiManager* docking) {
  mGlobalPanel = new GlobalPanel(parent);
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  mGlobalPanel->SetSizer(sizer);
  mLayerTabs = new PropertiesTabNotebook(mGlobalPanel, this);
  sizer->Add(mLayerTabs, 0, wxEXPAND | wxALL, 1);
  mPages = new wxNotebook(mGlobalPanel, kIdPages, wxDefaultPosition, wxSize(300, 100), 0, "notebook");
  sizer->Add(mPages, 1, wxEXPAND | wxALL, 1);

  auto sliders = std::make_unique<TSliderProperty>(*this);
  auto colors = std::make_unique<TColorProperty>(*this);
  auto textures = std::make_unique<TTextureProperty>(*this);
  auto choices = std::make_unique<TChoiceProperty>(*this);
  auto docs = std::make_unique<TDocProperty>(*this);
  // The typed pointers are taken before the moves below, which leave the local unique_ptrs null.
  // They stay valid because moving a unique_ptr does not move the object it owns.
  mSliders = sliders.get();
  mColors = colors.get();
  mTextures = textures.get();
  mChoices = choices.get();
  mDocs = docs.get();
  mKinds.push_back(std::move(sliders));
  mKinds.push_back(std::move(textures));
  mKinds.push_back(std::move(choices));
  mKinds.push_back(std::move(colors));
  mKinds.push_back(std::move(docs));

  // The kinds must be in mKinds by now, since building the page is what connects them to it.
  BuildPropertiesPage();
  mPages->AddPage(mPanel, kPropertiesPageName, false);
  docking->AddPane(mGlobalPanel, wxAuiPaneInfo()
                                     .Name("Properties")
                                     .Caption(_("Properties"))
                                     .Left()
                                     .MinSize(320, -1)
                                     .BestSize(320, 500)
                                     .Float());
  docking->Update();
  // Registered last, because the Add calls a script makes need both the kinds and the page they
  // build on.
  SetPropertyControls(this);
}

PropertiesManager::~PropertiesManager() {
  // Another builder may have registered itself since; only this object's own registration is
  // withdrawn.
  if (GetPropertyControls() == this) SetPropertyControls(nullptr);
  // The windows go with the window tree; the kinds only forget theirs.
  for (auto& kind : mKinds) kind->Reset();
}

void PropertiesManager::SetEditor(TEditor* editor) {
  // A null editor drops the edit object, after which SelectCall returns false.
  mEdit = editor ? std::make_unique<TPropertyEdit>(*editor) : nullptr;
}

void PropertiesManager::SetLayerTabHandler(std::function<void(int)> handler) { mLayerTabHandler = std::move(handler); }

void PropertiesManager::LayerTabChosen(int index) {
  if (mLayerTabHandler) mLayerTabHandler(index);
}

void PropertiesManager::AddScriptPage(wxStyledTextCtrl* page) {
  mScriptEditor = page;
  mPages->AddPage(page, "Script", true);
}

void PropertiesManager::AddKind(std::unique_ptr<TPropertyKind> kind) {
  // Connected here because BuildPropertiesPage reaches only the kinds already in mKinds, and the
  // current page was built earlier. It has to precede the move, which empties the pointer.
  kind->Connect(*mPanel);
  mKinds.push_back(std::move(kind));
}

void PropertiesManager::BuildPropertiesPage() {
  // The kinds let go of the previous page's controls before they are connected to the new page at
  // the end.
  for (auto& kind : mKinds) kind->Reset();
  mPanel = new PropertiesPanel(mPages, this);
  mPanelSizer = new wxBoxSizer(wxVERTICAL);
  mPanel->SetSizer(mPanelSizer);
  mControlWindow = new wxScrolledWindow(mPanel, kIdControlWindow, wxDefaultPosition, wxSize(1000, 1000),
                                        wxVSCROLL | wxHSCROLL | wxSUNKEN_BORDER, "panel");
  mPanelSizer->Add(mControlWindow, 1, wxEXPAND | wxALL, 2);
  // Scrolls in steps of one pixel and starts with no extent, as a new page has no rows yet.
  mControlWindow->SetScrollbars(1, 1, 0, 0, 0, 0);
  mControlSizer = new wxBoxSizer(wxVERTICAL);
  mControlWindow->SetSizer(mControlSizer);
  for (auto& kind : mKinds) kind->Connect(*mPanel);
}

void PropertiesManager::Rebuild() {
  // The old page goes with every control on it; the Script page comes to the front.
  const int old = mPages->FindPage(mPanel);
  // RemovePage only detaches the page from the notebook; the Destroy call below is what deletes
  // the window and its children.
  if (old != wxNOT_FOUND) mPages->RemovePage(size_t(old));
  mPanel->Destroy();
  BuildPropertiesPage();
  mPages->InsertPage(0, mPanel, kPropertiesPageName, false);
  // The new page went in at index 0, so Script is at 1 again. Without a Script page the count is 1
  // and the selection is left alone. ChangeSelection sends no page-change event.
  if (mPages->GetPageCount() > 1) mPages->ChangeSelection(1);
}

void PropertiesManager::ShowScriptPage() {
  if (mPages->GetPageCount() > 1) mPages->ChangeSelection(1);
}

void PropertiesManager::ShowPropertiesPage() { mPages->ChangeSelection(0); }

bool PropertiesManager::IsPropertiesPageShown() const { return mPages->GetSelection() == 0; }

void PropertiesManager::AddLayerTab(const std::string& name) {
  // The notebook needs a window for each tab, so a tiny empty panel stands behind it. The notebook
  // owns the panel and deletes it with the tab.
  auto* panel = new wxPanel(mLayerTabs, wxID_ANY, wxDefaultPosition, wxSize(1, 1), wxTAB_TRAVERSAL | wxNO_BORDER, "panel");
  mLayerTabs->AddPage(panel, ToWx(name), false);
}

void PropertiesManager::RebuildLayerTabs(const std::vector<std::string>& names) {
  // Tabs are added in the order of names, so a tab's index is its layer's index; with names {A,
  // B}, choosing B hands 1 to the handler. An empty list leaves an empty strip.
  mLayerTabs->DeleteAllPages();
  for (const std::string& name : names) AddLayerTab(name);
}

void PropertiesManager::SelectLayerTab(int index) {
  // SetSelection raises the page-change event, which leads through OnPageChanged to the handler;
  // ShowLayerTab uses ChangeSelection, which raises none.
  if (index >= 0 && index < GetLayerTabCount()) mLayerTabs->SetSelection(size_t(index));
}

void PropertiesManager::ShowLayerTab(int index) {
  if (index >= 0 && index < GetLayerTabCount()) mLayerTabs->ChangeSelection(size_t(index));
}

int PropertiesManager::GetLayerTabCount() const { return int(mLayerTabs->GetPageCount()); }

float PropertiesManager::AddSlider(float value, const char* label, float min, float max) {
  // A null label becomes an empty string. The value is returned unchanged to the caller.
  mSliders->Add(value, label ? label : "", min, max);
  return value;
}

void PropertiesManager::AddTexturePick(const char* value, const char* label) {
  mTextures->Add(value ? value : "", label ? label : "");
}

void PropertiesManager::AddColorPick(int r, int g, int b, int a, const char* label) {
  mColors->Add(r, g, b, a, label ? label : "");
}

void PropertiesManager::AddDoc(const char* text, const char* label) { mDocs->Add(text ? text : "", label ? label : ""); }

void PropertiesManager::BeginChoice(const char* label) { mChoices->Add(label ? label : ""); }

void PropertiesManager::AddChoiceItem(const char* description, const char* value, bool selected) {
  // No control is named here, so the items of a choice have to follow its BeginChoice call.
  mChoices->AppendItem(description ? description : "", value ? value : "", selected);
}

void PropertiesManager::SetSliderControl(int control, int position, float value) {
  mSliders->SetControl(control, position, value);
}
void PropertiesManager::SetAlphaControl(int control, int alpha) { mColors->SetAlpha(control, alpha); }
void PropertiesManager::SetTextureControl(int control, const std::string& name) { mTextures->SetName(control, name); }
void PropertiesManager::SetColorControl(int control, int r, int g, int b, int a) { mColors->SetColor(control, r, g, b, a); }
void PropertiesManager::SetChoiceControl(int control, int row) { mChoices->SetSelection(control, row); }

bool PropertiesManager::SelectCall(const TControlKind& kind, const std::string& label) {
  size_t from = 0, to = 0;
  // The tests run left to right, so mEdit is known to exist before it is asked for the range. On
  // failure the selection and the shown page stay as they were.
  if (!mEdit || !mScriptEditor || !mEdit->FindCallRange(kind, label, &from, &to)) return false;
  // GotoPos brings the start of the call into view, then the range is marked. The end is
  // exclusive: from 40 to 65 marks 25 positions.
  mScriptEditor->GotoPos(int(from));
  mScriptEditor->SetSelection(int(from), int(to));
  ShowScriptPage();
  return true;
}
