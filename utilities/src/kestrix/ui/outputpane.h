// The "Output Window" pane: one row per message, the newest selected.
#pragma once

#include <string>

class wxAuiManager;
class wxListBox;
class wxWindow;

class OutputManager {
 public:
  OutputManager(wxWindow* frame, wxAuiManager* docking);
  void Output(const std::string& text);
  void Clear();
  wxListBox* GetWindow() const { return mList; }

 private:
  wxListBox* mList;
};
