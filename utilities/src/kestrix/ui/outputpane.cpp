#include "outputpane.h"

#include <wx/aui/aui.h>
#include <wx/listbox.h>
#include <wx/panel.h>
#include <wx/sizer.h>

#include <cstdio>

#include "scripttext.h"

OutputManager::OutputManager(wxWindow* frame, wxAuiManager* docking)
    // The list sits in a panel: the docking layout repaints the panes it moves at once,
    // and a bare list has nothing to paint on before the frame is first shown.
    : mPanel(new wxPanel(frame, wxID_ANY, wxDefaultPosition, wxSize(200, 150), wxNO_BORDER, "panel")),
      mList(new wxListBox(mPanel, wxID_ANY, wxDefaultPosition, wxSize(200, 150), 0, nullptr, wxNO_BORDER,
                          wxDefaultValidator, "listBox")) {
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(mList, 1, wxEXPAND);
  mPanel->SetSizer(sizer);
  docking->AddPane(mPanel,
                   wxAuiPaneInfo().Name("Output").Caption(_("Output Window")).Bottom().Floatable(true).BestSize(400, 150));
  docking->Update();
}

void OutputManager::Output(const std::string& text) {
  // Mirrored on standard output, so a run without a display still shows the log.
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
  const bool hadTop = mLog.GetGone() > 0;
  const size_t went = mLog.Add(text);
  if (went > 0) {
    for (size_t i = 0; i < went; ++i) mList->Delete(hadTop ? 1 : 0);  // the oldest rows below the top row
    if (hadTop) mList->SetString(0, ToWx(mLog.GetTopLine()));
    else mList->Insert(ToWx(mLog.GetTopLine()), 0);
  }
  // The row as the log keeps it: a long text cut, so a row costs the list the same.
  const int row = mList->Append(ToWx(mLog.GetLines().back()));
  mList->SetSelection(row);
}

void OutputManager::Clear() {
  mLog.Clear();
  mList->Clear();
}

void OutputManager::OutputIfChanged(const std::string& text) {
  static std::string last;  // shared by every call
  if (text == last) return;
  last = text;
  Output(text);
}
