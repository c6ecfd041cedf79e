/*
 * Turns clicks in the layer pane into changes of the editor's layer list, and brings the rows into
 * line with that list. The panel takes the toolkit's events, has the frame apply a half-typed
 * property value and passes the command to the manager, which acts on the layers held by TEditor.
 * These commands do not add, rename or remove rows themselves: that is left to Sync, which
 * compares the layers with mShown. Until SetProperties has been called, the manager works without
 * the properties pane and selects layers directly.
 */
#include "layerspane.h"

#include <wx/aui/aui.h>
#include <wx/filedlg.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>

#include "actions.h"
#include "configkeys.h"
#include "editor.h"
#include "kestrixframe.h"
#include "messagebox.h"
#include "propertiespane.h"
#include "scripttext.h"
#include "toolbarimages.h"

namespace {

// The event table finds the tools and the list by these numbers, so each control must be created
// with the id its handler is listed under.
enum : int {
  kIdPanel = 10001,
  kIdToolBar = 10002,
  kIdList = 10003,
  kIdAddTool = 10004,
  kIdDeleteTool = 10005,
  kIdUpTool = 10006,
  kIdDownTool = 10007,
};

}  // namespace

wxBEGIN_EVENT_TABLE(LayersPanel, wxPanel)
  EVT_TOOL(kIdAddTool, LayersPanel::OnAddTool)
  EVT_TOOL(kIdDeleteTool, LayersPanel::OnDeleteTool)
  EVT_TOOL(kIdUpTool, LayersPanel::OnUpTool)
  EVT_TOOL(kIdDownTool, LayersPanel::OnDownTool)
  EVT_CHECKLISTBOX(kIdList, LayersPanel::OnCheckToggled)
  EVT_LISTBOX(kIdList, LayersPanel::OnListSelected)
wxEND_EVENT_TABLE()

LayersPanel::LayersPanel(wxWindow* parent, LayersManager* manager)
    : wxPanel(parent, kIdPanel, wxDefaultPosition, wxSize(200, 300), wxTAB_TRAVERSAL | wxNO_BORDER, "panel"),
      mManager(manager) {}

// Each command first applies a value typed into a property field (its tools take no focus).
void LayersPanel::OnAddTool(wxCommandEvent&) {
  gMainFrame->ApplyTypedValue();
  mManager->OpenLayer();
}
void LayersPanel::OnDeleteTool(wxCommandEvent&) {
  gMainFrame->ApplyTypedValue();
  mManager->DeleteSelected();
}
void LayersPanel::OnUpTool(wxCommandEvent&) {
  gMainFrame->ApplyTypedValue();
  mManager->MoveSelectedUp();
}
void LayersPanel::OnDownTool(wxCommandEvent&) {
  gMainFrame->ApplyTypedValue();
  mManager->MoveSelectedDown();
}
void LayersPanel::OnCheckToggled(wxCommandEvent& event) {
  gMainFrame->ApplyTypedValue();
  mManager->ToggleVisible(event.GetInt());
}
void LayersPanel::OnListSelected(wxCommandEvent& event) {
  event.Skip();
  // The list has already moved its highlight, but the editor still has the old layer selected. A
  // typed value belongs to that layer, so it is applied before SelectRow changes the selection.
  gMainFrame->ApplyTypedValue();
  mManager->SelectRow(event.GetInt());
  SetFocus();
}

// The windows belong to their toolkit parents, so the manager keeps plain pointers and deletes
// none of them.
LayersManager::LayersManager(wxWindow* parent, wxAuiManager* docking, TEditor* editor) : mEditor(editor) {
  mPanel = new LayersPanel(parent, this);
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  mPanel->SetSizer(sizer);
  mToolBar = new wxToolBar(mPanel, kIdToolBar, wxDefaultPosition, wxDefaultSize, wxTB_HORIZONTAL | wxTB_FLAT, "toolbar");
  mToolBar->SetToolBitmapSize(wxSize(16, 16));
  mToolBar->AddTool(kIdAddTool, _("Add Layer"), GetAddLayerBitmap(), _("Add a new layer"));
  mToolBar->AddTool(kIdDeleteTool, _("Delete Layer"), GetDeleteLayerBitmap(), _("Delete the selected layer"));
  mToolBar->AddTool(kIdUpTool, _("Move Layer Up"), GetMoveLayerUpBitmap(), _("Move current layer up"));
  mToolBar->AddTool(kIdDownTool, _("Move Layer Down"), GetMoveLayerDownBitmap(), _("Move current layer down"));
  // The toolkit lays out the tools here, so this call comes after the last AddTool.
  mToolBar->Realize();
  sizer->Add(mToolBar, 0, wxALL, 1);
  auto* listSizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(listSizer, 1, wxEXPAND | wxALL, 1);
  mLayerList = new wxCheckListBox(mPanel, kIdList, wxDefaultPosition, wxSize(200, 200), 0, nullptr, wxLB_SINGLE,
                                  wxDefaultValidator, "listBox");
  listSizer->Add(mLayerList, 1, wxEXPAND | wxALL, 5);
  // The docking manager knows the pane by its name, also in saved layouts; the caption is only
  // what the user reads. The pane takes its place at the docking manager's next Update.
  docking->AddPane(mPanel, wxAuiPaneInfo().Name("Layers").Caption(_("Particle Systems")).Right().BestSize(200, 300));
}

// Rows are matched by position, not by layer. When B is deleted from A, B, C, the last row is
// removed and row 1 is renamed from B to C: two row calls, if B and C had the same check mark.
void LayersManager::Sync() {
  const TLayerList& layers = mEditor->GetLayers();
  const size_t count = size_t(layers.GetCount());
  // Emptying the list is one toolkit call, and counts as one, however many rows there were.
  if (count == 0 && !mShown.empty()) {
    mLayerList->Clear();
    mShown.clear();
    ++mRowCalls;
  }
  while (mShown.size() > count) {
    mLayerList->Delete(unsigned(mShown.size() - 1));
    mShown.pop_back();
    ++mRowCalls;
  }
  for (size_t i = 0; i < count; ++i) {
    const TLayer& layer = layers.Get(int(i));
    // After the trimming above, mShown is never longer than the layer list, so a missing row is
    // always the next one to append. It is recorded as unchecked, as the toolkit creates it; a
    // visible layer then gets its mark from the check below.
    if (i == mShown.size()) {
      mLayerList->Append(ToWx(layer.name));
      mShown.push_back({layer.name, false});
      ++mRowCalls;
    } else if (mShown[i].name != layer.name) {
      mLayerList->SetString(unsigned(i), ToWx(layer.name));
      mShown[i].name = layer.name;
      ++mRowCalls;
    }
    if (mShown[i].checked != layer.visible) {
      mLayerList->Check(unsigned(i), layer.visible);
      mShown[i].checked = layer.visible;
      ++mRowCalls;
    }
  }
  // Selecting from code sends no list event, so this does not come back through OnListSelected.
  if (layers.GetSelected() >= 0) {
    if (mLayerList->GetSelection() != layers.GetSelected()) mLayerList->SetSelection(layers.GetSelected());
  } else if (mLayerList->GetSelection() != wxNOT_FOUND) {
    mLayerList->SetSelection(wxNOT_FOUND);
  }
  if (mProperties) mProperties->SyncLayerTabs();
}

void LayersManager::OpenLayer() {
  const wxString path = wxFileSelector(_("Open a particle description"), ReadOpenFolder(),
                                       wxEmptyString, "lua", "Lua Files|*.lua", wxFD_OPEN, nullptr);
  if (path.empty()) return;
  const std::string bytes = FromWx(path);
  TLayerList& layers = mEditor->GetLayers();
  // A file some layer already shows is only selected, not loaded again, and the remembered folder
  // stays as it was.
  if (layers.SelectOpenFile(bytes) >= 0) return;
  RememberOpenFolder(path);
  layers.AddLayerFile(bytes);
}

void LayersManager::DeleteSelected() {
  TLayerList& layers = mEditor->GetLayers();
  const int selected = layers.GetSelected();
  if (selected < 0) return;
  // Any answer but Yes keeps the layer. After a Yes, CloseLayers may still ask about unsaved
  // changes and leave the layer open.
  if (ShowMessageBox(ToWx(layers.DeleteQuestion(selected)), _("Warning"), wxYES_NO, nullptr) != wxYES) return;
  gMainFrame->CloseLayers(selected, TSaveQuestion::kSystemModified);
}

void LayersManager::MoveSelectedUp() { mEditor->GetLayers().MoveSelectedUp(); }
void LayersManager::MoveSelectedDown() { mEditor->GetLayers().MoveSelectedDown(); }

void LayersManager::ToggleVisible(int row) {
  if (row < 0 || row >= int(mLayerList->GetCount())) return;
  const bool checked = mLayerList->IsChecked(unsigned(row));
  // The toolkit has already flipped the mark, so the record is brought up to date before the layer
  // changes. If row 2 was unticked, the record and the layer both say false, and Sync has no
  // reason to call Check.
  if (size_t(row) < mShown.size()) mShown[size_t(row)].checked = checked;  // the user's click
  mEditor->GetLayers().SetVisible(row, checked);
}

void LayersManager::SelectRow(int row) {
  // Choosing the row that is already selected does nothing, so the tab is not selected again.
  if (row < 0 || row == mEditor->GetLayers().GetSelected()) return;
  if (mProperties) mProperties->SelectLayerTab(row);
  else mEditor->GetLayers().SelectLayer(row);
}
