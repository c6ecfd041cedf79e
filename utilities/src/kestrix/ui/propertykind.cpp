#include "propertykind.h"

#include <wx/dcclient.h>
#include <wx/statline.h>

#include "preview.h"
#include "propertiespane.h"
#include "propertycontrols.h"
#include "scripttext.h"

TPropertyKind::TPropertyKind(PropertyControls& controls, const TControlKind& kind)
    : mOwner(controls), mKind(kind), mNextId(kind.firstId) {}

TPropertyKind::~TPropertyKind() = default;

void TPropertyKind::Connect(wxWindow& page) {
  page.Bind(wxEVT_HYPERLINK, &TPropertyKind::OnLabelLink, this, mKind.firstId, mKind.lastId);
}

int TPropertyKind::TakeId() {
  if (mNextId > mKind.lastId) {
    if (!mReportedFull)
      OutputText("The script has more " + std::string(mKind.name) + " controls than the Properties page holds (" +
                 std::to_string(mKind.lastId - mKind.firstId + 1) + "); the rest are not shown.");
    mReportedFull = true;
    return -1;
  }
  return mNextId++;
}

int TPropertyKind::NextOccurrence(const std::string& label) {
  const int occurrence = CallOccurrence(mLabels, label);
  mLabels.push_back(label);
  return occurrence;
}

wxWindow* TPropertyKind::ControlWindow() const { return mOwner.Pane().GetControlWindow(); }

void TPropertyKind::AddLabelRow(int id, const std::string& label) {
  wxWindow* parent = ControlWindow();
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  mOwner.Pane().GetControlSizer()->Add(row, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 5);
  // A link needs some text to show; its address stays empty (the click is ours). A long
  // label is cut to the page's narrowest width, so that it pushes no control's value or
  // range out of sight; the whole label is the link's tip.
  const wxString text = label.empty() ? wxString("(no label)") : ToWx(label);
  const wxString shown = wxControl::Ellipsize(text, wxClientDC(parent), wxELLIPSIZE_END, kLabelWidth);
  auto* link = new wxHyperlinkCtrl(parent, id, shown, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                                   wxHL_DEFAULT_STYLE);
  if (shown != text) link->SetToolTip(text);
  row->Add(link, 0, wxALIGN_CENTER_VERTICAL | wxLEFT, 5);
}

wxBoxSizer* TPropertyKind::AddRow(int flags) {
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  mOwner.Pane().GetControlSizer()->Add(row, 0, flags, 5);
  return row;
}

void TPropertyKind::FinishControl() {
  auto* line = new wxStaticLine(ControlWindow(), wxID_STATIC, wxDefaultPosition, wxDefaultSize, wxLI_HORIZONTAL);
  mOwner.Pane().GetControlSizer()->Add(line, 0, wxEXPAND | wxTOP, 5);
  ControlWindow()->FitInside();
  ControlWindow()->Layout();
}

void TPropertyKind::ShowInField(wxTextCtrl* field, TFieldText& text, const wxString& value) {
  text.shown = value;
  text.refused.clear();
  field->ChangeValue(value);
}

void TPropertyKind::ApplyField(wxTextCtrl* field, TFieldText& text, TApplyBy by, const std::function<void()>& apply) {
  if (mOwner.IsApplyingTyped()) return;
  const wxString typed = field->GetValue();
  if (by == TApplyBy::kLeaving) {
    if (typed == text.shown) return;  // nothing typed: nothing recorded
    if (typed == text.refused) {      // Enter was told already
      ShowInField(field, text, text.shown);
      return;
    }
  }
  const long page = mOwner.Pane().GetPagesBuilt();
  mOwner.RunTypedApply(apply);
  // Applying runs the script without building controls; should a page have been built
  // all the same, this field is gone.
  if (page != mOwner.Pane().GetPagesBuilt()) return;
  // Taken (the field shows the script's value now) or answered with the call's value.
  if (field->GetValue() != typed || text.shown == typed) return;
  if (by == TApplyBy::kLeaving) ShowInField(field, text, text.shown);
  else text.refused = typed;  // Enter keeps it to be mended; leaving gives it up
}

void TPropertyKind::OnLabelLink(wxHyperlinkEvent& event) {
  // Consumed: the link's own action (opening its empty address) never runs.
  mOwner.SelectCall(mKind, RefOf(IndexOf(event)));
}
