/*
 * Builds the pane's two pages and keeps the layer tabs and the layer list in step in both
 * directions. A tab the user picks goes through OnPageChanged to SelectLayer, while SyncLayerTabs
 * copies names, count and selection from the list to the strip with the following flag set, so
 * that its own changes are not taken for a choice. Layers and controls are attached after
 * construction, and both may be null until then. Rebuild swaps in an empty Properties page, and
 * the find dialog searches the Script page.
 */
#include "propertiespane.h"

#include <wx/aui/aui.h>
#include <wx/msgdlg.h>

#include "kestrixframe.h"
#include "layers.h"
#include "messagebox.h"
#include "propertycontrols.h"
#include "scriptsearch.h"
#include "scripttext.h"
#include "toolkitfocus.h"

namespace {

// The event table matches on kIdLayerTabs, so the tab strip must be created with that id.
enum : int {
  kIdPanel = 10001,
  kIdControlWindow = 11004,
  kIdPages = 11009,
  kIdLayerTabs = 22700,
};

}  // namespace

TPaneNotebook::TPaneNotebook(wxWindow* parent, wxWindowID id, const wxSize& size)
    : wxNotebook(parent, id, wxDefaultPosition, size, 0, "notebook") {}

// SetSelection and ChangeSelection both come through here, with flags telling whether events are
// sent.
int TPaneNotebook::DoSetSelection(size_t page, int flags) {
  if (IsShownOnScreen()) return wxNotebook::DoSetSelection(page, flags);
  // The guard must be a named object, so that it lives until the base call has returned.
  const TFocusStaysOnScreen focus(this);
  return wxNotebook::DoSetSelection(page, flags);
}

wxBEGIN_EVENT_TABLE(PropertiesTabNotebook, wxNotebook)
  EVT_NOTEBOOK_PAGE_CHANGED(kIdLayerTabs, PropertiesTabNotebook::OnPageChanged)
wxEND_EVENT_TABLE()

PropertiesTabNotebook::PropertiesTabNotebook(wxWindow* parent)
    : TPaneNotebook(parent, kIdLayerTabs, wxSize(300, -1)) {}

void PropertiesTabNotebook::OnPageChanged(wxBookCtrlEvent& event) {
  // The last test ends the loop: a tab that already matches the selected layer has nothing to
  // select.
  if (!mLayers || mFollowing || event.GetSelection() < 0 || event.GetSelection() == mLayers->GetSelected()) return;
  // A value typed on this layer's page belongs to this layer.
  if (gMainFrame) gMainFrame->ApplyTypedValue();
  // Must come after the typed value is applied, as from here on another layer is the selected one.
  mLayers->SelectLayer(event.GetSelection());
}

PropertiesManager::PropertiesManager(wxWindow* parent, wxAuiManager* docking) {
  mGlobalPanel = new wxPanel(parent, wxID_ANY, wxDefaultPosition, wxSize(300, 150), wxTAB_TRAVERSAL | wxNO_BORDER, "panel");
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  mGlobalPanel->SetSizer(sizer);
  mLayerTabs = new PropertiesTabNotebook(mGlobalPanel);
  sizer->Add(mLayerTabs, 0, wxEXPAND | wxALL, 1);
  mPages = new TPaneNotebook(mGlobalPanel, kIdPages, wxSize(300, 100));
  sizer->Add(mPages, 1, wxEXPAND | wxALL, 1);
  // mControls is still null for this first page, so no PageBuilt call goes out; PropertyControls
  // makes that call itself when it is constructed.
  BuildPropertiesPage();
  mPages->AddPage(mPanel, _("Properties"), false);
  mScriptEditor = new ScriptEditor(mPages, this);
  mScriptPage = std::make_unique<TScriptEditorPage>(mScriptEditor);
  mPages->AddPage(mScriptEditor, _("Script"), true);
  docking->AddPane(mGlobalPanel,
                   wxAuiPaneInfo().Name("Properties").Caption(_("Properties")).Left().MinSize(320, -1).BestSize(320, 400));
}

// Defined here because the header only declares PropertyControls, and deleting it through
// unique_ptr needs the full type.
PropertiesManager::~PropertiesManager() = default;

void PropertiesManager::SetControls(std::unique_ptr<PropertyControls> controls) { mControls = std::move(controls); }

void PropertiesManager::SetLayers(TLayerList* layers) {
  // Only stores the list; the strip is filled by the next SyncLayerTabs.
  mLayers = layers;
  mLayerTabs->SetLayers(layers);
}

void PropertiesManager::BuildPropertiesPage() {
  mPanel = new wxPanel(mPages, kIdPanel, wxDefaultPosition, wxSize(200, 300), wxTAB_TRAVERSAL | wxNO_BORDER, "panel");
  auto* panelSizer = new wxBoxSizer(wxVERTICAL);
  mPanel->SetSizer(panelSizer);
  mControlWindow = new wxScrolledWindow(mPanel, kIdControlWindow, wxDefaultPosition, wxSize(1000, 1000),
                                        wxVSCROLL | wxHSCROLL | wxSUNKEN_BORDER, "panel");
  panelSizer->Add(mControlWindow, 1, wxEXPAND | wxALL, 2);
  mControlWindow->SetScrollbars(1, 1, 0, 0, 0, 0);
  mControlSizer = new wxBoxSizer(wxVERTICAL);
  mControlWindow->SetSizer(mControlSizer);
  ++mPagesBuilt;
  // Called last, because the controls read the new panel back through GetPanel.
  if (mControls) mControls->PageBuilt();
}

void PropertiesManager::Rebuild() {
  // The find dialog is a child of the old page and goes with it.
  mFindDialog = nullptr;
  wxPanel* old = mPanel;
  // RemovePage detaches the page without deleting it. Script is then the only page, and the insert
  // below does not select the new one.
  mPages->RemovePage(0);
  BuildPropertiesPage();
  mPages->InsertPage(0, mPanel, _("Properties"), false);
  // Destroyed only after BuildPropertiesPage has let the controls reset and connect to the new
  // page.
  old->Destroy();
}

void PropertiesManager::SyncLayerTabs() {
  if (!mLayers) return;
  // Deleting the shown tab makes the toolkit show a neighbour and report it: that must not
  // select another layer in the middle of this one's selection.
  mLayerTabs->SetFollowing(true);
  // Example: with tabs {A, B, C} shown and layers {A, X}, C is deleted, A is left alone and B is
  // renamed X, which adds 2 to mTabCalls.
  const size_t count = size_t(mLayers->GetCount());
  if (count == 0 && !mShownTabs.empty()) {
    mLayerTabs->DeleteAllPages();
    mShownTabs.clear();
    ++mTabCalls;
  }
  // Deletes from the end, so the indexes of the remaining tabs do not shift.
  while (mShownTabs.size() > count) {
    mLayerTabs->DeletePage(mShownTabs.size() - 1);
    mShownTabs.pop_back();
    ++mTabCalls;
  }
  for (size_t i = 0; i < count; ++i) {
    const std::string& name = mLayers->Get(int(i)).name;
    // Names are appended in order, so reaching the size means that tab i does not exist yet.
    // mShownTabs must change together with the strip, or later comparisons go wrong.
    if (i == mShownTabs.size()) {
      auto* tab = new wxPanel(mLayerTabs, wxID_ANY, wxDefaultPosition, wxSize(1, 1), wxTAB_TRAVERSAL | wxNO_BORDER, "panel");
      mLayerTabs->AddPage(tab, ToWx(name), false);
      mShownTabs.push_back(name);
      ++mTabCalls;
    } else if (mShownTabs[i] != name) {
      mLayerTabs->SetPageText(i, ToWx(name));
      mShownTabs[i] = name;
      ++mTabCalls;
    }
  }
  // With no layer selected the index is negative and must not reach the cast to size_t.
  if (mLayers->GetSelected() >= 0 && mLayers->GetSelected() != mLayerTabs->GetSelection())
    mLayerTabs->ChangeSelection(size_t(mLayers->GetSelected()));
  mLayerTabs->SetFollowing(false);
  // With no layer, typed text would belong to nothing and be lost.
  mScriptEditor->SetReadOnly(mLayers->GetSelected() < 0);
}

void PropertiesManager::SelectLayerTab(int index) {
  // The following flag is off here, so the event reaches OnPageChanged and selects the layer.
  if (index >= 0 && index < int(mLayerTabs->GetPageCount())) mLayerTabs->SetSelection(size_t(index));
}

void PropertiesManager::ShowFindDialog() {
  // mFindData is a member because the dialog keeps a pointer to it; it also carries the search
  // settings over to the next dialog. Whole-word search is switched off, as OnFind passes on only
  // direction and case.
  mFindDialog = new wxFindReplaceDialog(mPanel, &mFindData, _("Find Text..."), wxFR_NOWHOLEWORD);
  for (const auto& type : {wxEVT_FIND, wxEVT_FIND_NEXT, wxEVT_FIND_REPLACE, wxEVT_FIND_REPLACE_ALL, wxEVT_FIND_CLOSE})
    mFindDialog->Bind(type, &PropertiesManager::OnFind, this);
  mFindDialog->Show(true);
}

void PropertiesManager::OnFind(wxFindDialogEvent& event) {
  if (mFindBusy) return;
  const wxEventType type = event.GetEventType();
  if (type == wxEVT_FIND_CLOSE) {
    if (wxFindReplaceDialog* dialog = event.GetDialog()) dialog->Destroy();
    // The closing dialog need not be the one remembered, so the pointer is cleared only when they
    // match.
    if (event.GetDialog() == mFindDialog) mFindDialog = nullptr;
    return;
  }
  if (type != wxEVT_FIND && type != wxEVT_FIND_NEXT) return;
  const bool down = (event.GetFlags() & wxFR_DOWN) != 0;
  int from = mScriptEditor->GetCurrentPos();
  // Continues past the current match: with 10 to 14 selected, a downward search starts at 14 and
  // an upward one at 10.
  if (type == wxEVT_FIND_NEXT) from = down ? mScriptEditor->GetSelectionEnd() : mScriptEditor->GetSelectionStart();
  const std::string needle = FromWx(event.GetFindString());
  const int found = FindInText(mScriptEditor->GetBytes(), needle, from, down, (event.GetFlags() & wxFR_MATCHCASE) != 0);
  if (found >= 0) {
    mScriptEditor->GotoPos(found);
    // The needle's length is counted in bytes, like the text that was searched.
    mScriptEditor->SetSelection(found, found + int(needle.size()));
    return;
  }
  // Find events that arrive while the message is up return at once, so a second message cannot
  // open over it.
  mFindBusy = true;
  ShowMessageBox(_("No more matches."), _("Search"), wxOK | wxCENTRE, nullptr);
  if (event.GetDialog()) event.GetDialog()->SetFocus();
  mFindBusy = false;
}
