// One kind of property control on the Properties page (slider, colour, texture, ...):
// it takes its window ids from its own range, builds its rows into the page's control
// window, binds its events on each new page by that range, and forgets its controls
// when the page is rebuilt. New kinds join the pane with PropertyControls::AddKind.
#pragma once

#include <wx/event.h>
#include <wx/hyperlink.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>

#include <functional>
#include <string>
#include <vector>

#include "controlcall.h"

class PropertyControls;

// The value fields of sliders and alpha bars: wide enough for "-100.00" with the
// toolkit's padding.
constexpr int kFieldWidth = 64;
// The widest a control's label is shown: what the page has at the pane's narrowest.
constexpr int kLabelWidth = 240;

class TPropertyKind : public wxEvtHandler {
 public:
  TPropertyKind(PropertyControls& controls, const TControlKind& kind);
  ~TPropertyKind() override;

  const TControlKind& Kind() const { return mKind; }
  // A new, empty page: every control of the old one is gone and ids start again.
  virtual void Reset() {
    mNextId = mKind.firstId;
    mReportedFull = false;  // a new page says it again
    mLabels.clear();
  }
  // Binds the kind's events on a new page, for its id range. The base binds the label
  // links: a click selects the control's call on the Script page.
  virtual void Connect(wxWindow& page);
  // The call of the control with this index (its id minus the first id): its label and
  // which of the calls with that label it is; an empty label when there is no such control.
  virtual TCallRef RefOf(int index) const = 0;

 protected:
  // The next free id, or -1 (with one line in the Output pane) when the range is full.
  int TakeId();
  // Which call with this label the control built now edits (TCallRef::occurrence).
  int NextOccurrence(const std::string& label);
  // Row 1 of every control: its label as a link.
  void AddLabelRow(int id, const std::string& label);
  // A horizontal row for the control's own windows, added to the page.
  wxBoxSizer* AddRow(int flags = wxEXPAND | wxLEFT | wxRIGHT);
  // The closing separator line; then the control window's scroll area fits its children.
  void FinishControl();
  wxWindow* ControlWindow() const;
  int IndexOf(const wxEvent& event) const { return mKind.IndexOf(event.GetId()); }

  // A value field's text as the editor last set it (what the script holds), and a typed
  // text the script refused that the field still shows.
  struct TFieldText {
    wxString shown;
    wxString refused;
  };
  // How a typed text comes to be applied: Enter or Tab apply the field as it stands;
  // leaving it (the focus goes, a command starts) applies only a text the user changed,
  // and a text the script refuses then gives way to the value the field showed.
  enum class TApplyBy { kKey, kLeaving };
  // Sets the field's text without a text event.
  static void ShowInField(wxTextCtrl* field, TFieldText& text, const wxString& value);
  // Applies the field's typed text with `apply` (what Enter does). While one apply runs
  // (its script may open a message box, which takes the focus) no other starts.
  void ApplyField(wxTextCtrl* field, TFieldText& text, TApplyBy by, const std::function<void()>& apply);

  PropertyControls& mOwner;

 private:
  void OnLabelLink(wxHyperlinkEvent& event);

  const TControlKind& mKind;
  int mNextId;
  bool mReportedFull = false;
  std::vector<std::string> mLabels;  // of the controls built on this page, in order
};
