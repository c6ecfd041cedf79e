// The "History" pane: one row per recorded action, the current one selected, and a tool
// that clears the history. Clicking a row, or moving the selection with the keys,
// undoes or redoes everything between the present and that row. When the history's
// bound has dropped its oldest rows, a line above the list says how many.
#pragma once

#include <wx/listctrl.h>
#include <wx/panel.h>
#include <wx/stattext.h>
#include <wx/toolbar.h>

#include <string>

class wxAuiManager;
class THistory;

class HistoryManager;

class HistoryPanel : public wxPanel {
 public:
  HistoryPanel(wxWindow* parent, HistoryManager* manager);

 private:
  void OnClearHistory(wxCommandEvent& event);
  void OnSize(wxSizeEvent& event);
  HistoryManager* mManager;
  wxDECLARE_EVENT_TABLE();
};

// The rows, read from the history as they come into view: a change costs what the
// shown rows cost, however many rows the history keeps.
class HistoryLB : public wxListCtrl {
 public:
  HistoryLB(wxWindow* parent, HistoryManager* manager, const THistory* history);
  // The labels the list has asked the history for since it was made.
  long GetLabelsRead() const { return mLabelsRead; }

 private:
  wxString OnGetItemText(long item, long column) const override;
  void OnKeyDown(wxKeyEvent& event);
  void OnSelected(wxListEvent& event);
  void OnSize(wxSizeEvent& event);
  HistoryManager* mManager;
  const THistory* mHistory;
  mutable long mLabelsRead = 0;
  wxDECLARE_EVENT_TABLE();
};

class HistoryManager {
 public:
  HistoryManager(wxWindow* parent, wxAuiManager* docking, THistory* history);
  ~HistoryManager();

  void Undo();
  void Redo();
  void Clear();
  // Undoes or redoes up to the row (the click and key handlers).
  void JumpTo(int row);
  // The rows follow the history.
  void Sync();
  // The notice about dropped rows is wrapped to the pane's width.
  void WrapDropped();

  wxPanel* GetWindow() const { return mPanel; }
  HistoryLB* GetList() const { return mList; }
  wxStaticText* GetDroppedLine() const { return mDroppedLine; }

 private:
  THistory* mHistory;
  HistoryPanel* mPanel = nullptr;
  wxToolBar* mToolBar = nullptr;
  wxStaticText* mDroppedLine = nullptr;
  HistoryLB* mList = nullptr;
  long mShownDropped = 0;  // the history's dropped rows when the notice last followed it
  int mShownCurrent = -1;  // the row the list shows selected
  bool mSyncing = false;   // the list's selection is being set to the present
};
