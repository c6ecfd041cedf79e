#include "historypane.h"

#include <wx/aui/aui.h>
#include <wx/sizer.h>

#include <algorithm>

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

// The notice's margin on each side, within the pane.
constexpr int kNoticeMargin = 6;

}  // namespace

wxBEGIN_EVENT_TABLE(HistoryPanel, wxPanel)
  EVT_TOOL(kIdClearTool, HistoryPanel::OnClearHistory)
  EVT_SIZE(HistoryPanel::OnSize)
wxEND_EVENT_TABLE()

HistoryPanel::HistoryPanel(wxWindow* parent, HistoryManager* manager)
    : wxPanel(parent, kIdPanel, wxDefaultPosition, wxSize(200, 300), wxTAB_TRAVERSAL | wxNO_BORDER, "panel"),
      mManager(manager) {}

void HistoryPanel::OnClearHistory(wxCommandEvent&) { mManager->Clear(); }

void HistoryPanel::OnSize(wxSizeEvent& event) {
  mManager->WrapDropped();
  event.Skip();
}

wxBEGIN_EVENT_TABLE(HistoryLB, wxListCtrl)
  EVT_KEY_DOWN(HistoryLB::OnKeyDown)
  EVT_LIST_ITEM_SELECTED(kIdList, HistoryLB::OnSelected)
  EVT_SIZE(HistoryLB::OnSize)
wxEND_EVENT_TABLE()

HistoryLB::HistoryLB(wxWindow* parent, HistoryManager* manager, const THistory* history)
    : wxListCtrl(parent, kIdList, wxDefaultPosition, wxDefaultSize,
                 wxLC_REPORT | wxLC_VIRTUAL | wxLC_NO_HEADER | wxLC_SINGLE_SEL, wxDefaultValidator, "listBox"),
      mManager(manager),
      mHistory(history) {
  AppendColumn(wxEmptyString);
}

wxString HistoryLB::OnGetItemText(long item, long) const {
  if (item < 0 || item >= mHistory->GetCount()) return wxEmptyString;
  ++mLabelsRead;
  return ToWx(mHistory->GetLabel(int(item)));
}

void HistoryLB::OnKeyDown(wxKeyEvent& event) {
  // Up and Down step through the history themselves; the list must not move on its own.
  if (event.GetKeyCode() == WXK_UP) mManager->Undo();
  else if (event.GetKeyCode() == WXK_DOWN) mManager->Redo();
  else event.Skip();
}

void HistoryLB::OnSelected(wxListEvent& event) {
  // Whatever moved the selection (a click, Home, End, a drag over the rows), the present
  // follows it, so the selected row always marks what is applied.
  mManager->JumpTo(int(event.GetIndex()));
}

void HistoryLB::OnSize(wxSizeEvent& event) {
  // One column, as wide as the list (made once the control is).
  if (GetColumnCount() > 0) SetColumnWidth(0, std::max(GetClientSize().x, 1));
  event.Skip();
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
  // Wrapped to the pane's width, so it reads whole however narrow the pane.
  mDroppedLine = new wxStaticText(mPanel, wxID_ANY, wxEmptyString);
  mDroppedLine->SetMinSize(wxSize(1, -1));
  mDroppedLine->Hide();
  sizer->Add(mDroppedLine, 0, wxEXPAND | wxLEFT | wxRIGHT, kNoticeMargin);
  auto* listSizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(listSizer, 1, wxEXPAND | wxALL, 1);
  mList = new HistoryLB(mPanel, this, history);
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

void HistoryManager::JumpTo(int row) {
  // Setting the selection to the present is no click.
  if (!mSyncing && row != mHistory->GetCurrent()) mHistory->JumpTo(row);
}

void HistoryManager::Sync() {
  if (mHistory->GetDroppedCount() != mShownDropped) {
    mShownDropped = mHistory->GetDroppedCount();
    WrapDropped();
  }
  // The list asks for the labels it shows when it paints: nothing here reads every row.
  mSyncing = true;
  const long count = mHistory->GetCount();
  if (mList->GetItemCount() != count) mList->SetItemCount(count);
  if (mShownCurrent >= 0 && mShownCurrent < count) mList->SetItemState(mShownCurrent, 0, wxLIST_STATE_SELECTED);
  mShownCurrent = mHistory->GetCurrent();
  if (mShownCurrent >= 0) {
    mList->SetItemState(mShownCurrent, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                        wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
    mList->EnsureVisible(mShownCurrent);
  }
  mList->Refresh();
  mSyncing = false;
}

void HistoryManager::WrapDropped() {
  if (!mDroppedLine) return;  // a size event while the pane is being built
  const std::string notice = mHistory->DroppedNotice();
  const int width = mPanel->GetClientSize().x - 2 * kNoticeMargin;
  mDroppedLine->SetLabel(ToWx(notice));
  if (width > 0) mDroppedLine->Wrap(width);
  mDroppedLine->Show(!notice.empty());
  mPanel->Layout();
}
