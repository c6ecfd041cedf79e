// Graph controls (GUI_Graph): the label and an "Edit Graph" button that carries the
// call's texts (a GraphControlRecord). The button runs the graph editor on them and
// writes the edited curves back into the call ("Change graph").
#pragma once

#include <wx/button.h>

#include <string>
#include <vector>

#include "graphrecord.h"
#include "propertykind.h"

class TGraphProperty : public TPropertyKind {
 public:
  explicit TGraphProperty(PropertyControls& controls);

  // Builds one control; a null text counts as empty.
  void Add(const char* keysText, const char* minText, const char* maxText, const char* label);
  // Opens the graph editor on control `index`; on OK rewrites its call and records it.
  void EditGraph(int index);

  void Reset() override;
  void Connect(wxWindow& page) override;
  TCallRef RefOf(int index) const override;

  int GetCount() const { return int(mGraphButtons.size()); }
  wxButton* GetButton(int index) const { return mGraphButtons[size_t(index)]; }
  // The record the button carries; the last accepted edit's keys.
  GraphControlRecord& GetRecord(int index) const;

 private:
  void OnEditGraph(wxCommandEvent& event);
  void OnLabelLink(wxHyperlinkEvent& event);
  bool Valid(int index) const { return index >= 0 && index < GetCount(); }

  std::vector<wxButton*> mGraphButtons;
  int mPage = 0;  // counts rebuilt pages: a record edited across a rebuild is gone
};
