// The "History" pane: one row per recorded action, the current one selected, and a tool
// that clears the history. Clicking a row, or moving the selection with the keys,
// undoes or redoes everything between the present and that row. When the history's
// bound has dropped its oldest rows, a line above the list says how many.
#pragma once

#include <wx/listbox.h>
#include <wx/panel.h>
#include <wx/stattext.h>
#include <wx/toolbar.h>

#include <deque>
#include <string>

class wxAuiManager;
class THistory;

class HistoryManager;

class HistoryPanel : public wxPanel {
 public:
  HistoryPanel(wxWindow* parent, HistoryManager* manager);

 private:
  void OnClearHistory(wxCommandEvent& event);
  HistoryManager* mManager;
  wxDECLARE_EVENT_TABLE();
};

class HistoryLB : public wxListBox {
 public:
  HistoryLB(wxWindow* parent, HistoryManager* manager);

 private:
  void OnKeyDown(wxKeyEvent& event);
  void OnSelected(wxCommandEvent& event);
  HistoryManager* mManager;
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

  wxPanel* GetWindow() const { return mPanel; }
  wxListBox* GetList() const { return mList; }

 private:
  void ShowDropped();

  THistory* mHistory;
  HistoryPanel* mPanel;
  wxToolBar* mToolBar;
  wxStaticText* mDroppedLine;
  HistoryLB* mList;
  std::deque<std::string> mShown;  // the labels the list shows, row by row
  long mShownDropped = 0;          // the history's dropped rows when the list last followed it
};
