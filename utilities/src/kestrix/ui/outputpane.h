// The "Output Window" pane: one row per message, the newest selected, a long one cut
// (TOutputLog::Shown); past TOutputLog's bounds of lines and bytes the oldest go and the
// top row says how many went.
#pragma once

#include <string>

#include "outputlog.h"

class wxAuiManager;
class wxListBox;
class wxWindow;

class OutputManager {
 public:
  OutputManager(wxWindow* frame, wxAuiManager* docking);
  void Output(const std::string& text);
  void Clear();
  // Appends the text only when it differs from the last text this call appended.
  void OutputIfChanged(const std::string& text);
  // The pane's window, which holds the list.
  wxWindow* GetWindow() const { return mPanel; }
  wxListBox* GetList() const { return mList; }

 private:
  wxWindow* mPanel;
  wxListBox* mList;
  TOutputLog mLog;  // the rows below the top row that says how many went
};
