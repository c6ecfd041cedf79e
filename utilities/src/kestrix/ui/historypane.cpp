#include "historypane.h"

#include <wx/aui/aui.h>
#include <wx/sizer.h>

#include "history.h"
#include "scripttext.h"
#include "toolbarimages.h"

namespace {

enum : int {
  kIdPanel = 10001,
  kIdToolBar = 10002,
  kIdList = 10003,
  kIdClearTool = 10004,
};

}  // namespace

wxBEGIN_EVENT_TABLE(HistoryPanel, wxPanel)
  EVT_TOOL(kIdClearTool, HistoryPanel::OnClearHistory)
wxEND_EVENT_TABLE()

HistoryPanel::HistoryPanel(wxWindow* parent, HistoryManager* manager)
    : wxPanel(parent, kIdPanel, wxDefaultPosition, wxSize(200, 300), wxTAB_TRAVERSAL | wxNO_BORDER, "panel"),
      mManager(manager) {}

void HistoryPanel::OnClearHistory(wxCommandEvent&) { mManager->Clear(); }

wxBEGIN_EVENT_TABLE(HistoryLB, wxListBox)
  EVT_KEY_DOWN(HistoryLB::OnKeyDown)
  EVT_LISTBOX(kIdList, HistoryLB::OnSelected)
wxEND_EVENT_TABLE()

HistoryLB::HistoryLB(wxWindow* parent, HistoryManager* manager)
    : wxListBox(parent, kIdList, wxDefaultPosition, wxDefaultSize, 0, nullptr, wxLB_SINGLE, wxDefaultValidator, "listBox"),
      mManager(manager) {}

void HistoryLB::OnKeyDown(wxKeyEvent& event) {
  // Up and Down step through the history themselves; the list must not move on its own.
  if (event.GetKeyCode() == WXK_UP) mManager->Undo();
  else if (event.GetKeyCode() == WXK_DOWN) mManager->Redo();
  else event.Skip();
}

void HistoryLB::OnSelected(wxCommandEvent& event) {
  // Whatever moved the selection (a click, Home, End, a drag over the rows), the present
  // follows it, so the selected row always marks what is applied.
  mManager->JumpTo(event.GetInt());
}

HistoryManager::HistoryManager(wxWindow* parent, wxAuiManager* docking, THistory* history) : mHistory(history) {
  mPanel = new HistoryPanel(parent, this);
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  mPanel->SetSizer(sizer);
  mToolBar = new wxToolBar(mPanel, kIdToolBar, wxDefaultPosition, wxDefaultSize, wxTB_HORIZONTAL | wxTB_FLAT, "toolbar");
  mToolBar->SetToolBitmapSize(wxSize(16, 16));
  mToolBar->AddTool(kIdClearTool, _("Clear History"), GetClearHistoryBitmap(), _("Clears the current history"));
  mToolBar->Realize();
  sizer->Add(mToolBar, 0, wxALL, 1);
  // Cut at the pane's width, the count first; the tip holds the whole line.
  mDroppedLine = new wxStaticText(mPanel, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, wxST_ELLIPSIZE_END);
  mDroppedLine->SetMinSize(wxSize(1, -1));
  mDroppedLine->Hide();
  sizer->Add(mDroppedLine, 0, wxEXPAND | wxLEFT | wxRIGHT, 6);
  auto* listSizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(listSizer, 1, wxEXPAND | wxALL, 1);
  mList = new HistoryLB(mPanel, this);
  listSizer->Add(mList, 1, wxEXPAND | wxALL, 5);
  docking->AddPane(mPanel, wxAuiPaneInfo().Name("History").Caption(_("History")).Right().BestSize(200, 300));
  mHistory->SetChangedCallback([](void* self) { static_cast<HistoryManager*>(self)->Sync(); }, this);
}

HistoryManager::~HistoryManager() {
  mHistory->SetChangedCallback(nullptr, nullptr);
  mHistory->Clear();
}

void HistoryManager::Undo() { mHistory->Undo(); }
void HistoryManager::Redo() { mHistory->Redo(); }
void HistoryManager::Clear() { mHistory->Clear(); }
void HistoryManager::JumpTo(int row) { mHistory->JumpTo(row); }

void HistoryManager::Sync() {
  // The bound drops rows from the start; Clear starts the count again.
  const long dropped = mHistory->GetDroppedCount();
  if (dropped != mShownDropped) {
    for (long row = mShownDropped; row < dropped && !mShown.empty(); ++row) {
      mList->Delete(0);
      mShown.pop_front();
    }
    mShownDropped = dropped;
    ShowDropped();
  }
  // Otherwise rows are only ever dropped from the end and appended: keep the common start.
  size_t same = 0;
  const size_t count = size_t(mHistory->GetCount());
  while (same < mShown.size() && same < count && mShown[same] == mHistory->GetLabel(int(same))) ++same;
  if (same < mShown.size()) {
    for (size_t row = mShown.size(); row > same; --row) mList->Delete(unsigned(row - 1));
    mShown.resize(same);
  }
  if (mShown.size() < count) {
    wxArrayString labels;
    for (size_t row = mShown.size(); row < count; ++row) {
      mShown.push_back(mHistory->GetLabel(int(row)));
      labels.Add(ToWx(mShown.back()));
    }
    mList->Append(labels);
  }
  const int current = mHistory->GetCurrent();
  if (current >= 0) {
    mList->SetSelection(current);
    mList->EnsureVisible(current);
  } else if (mList->GetSelection() != wxNOT_FOUND) {
    mList->SetSelection(wxNOT_FOUND);
  }
}

void HistoryManager::ShowDropped() {
  const std::string notice = mHistory->DroppedNotice();
  mDroppedLine->SetLabel(ToWx(notice));
  mDroppedLine->SetToolTip(ToWx(notice));
  mDroppedLine->Show(!notice.empty());
  mPanel->Layout();
}
