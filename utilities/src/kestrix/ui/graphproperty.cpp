/*
 * Puts a button for each graph call on the properties page and runs the modal curve editor from
 * it. Add stores the call's texts in a record owned by the button. A click leads to EditGraph,
 * which loads a copy into the dialog's model and, on OK, has the result written back through the
 * editor and the button's keys updated. Reset counts pages, so an edit that outlives its page is
 * not stored in a newer button.
 */
#include "graphproperty.h"

#include "editor.h"
#include "grapheditordlg.h"
#include "graphwriteback.h"
#include "kestrixframe.h"
#include "propertiespane.h"
#include "propertycontrols.h"

namespace {

constexpr int kGraphDialogId = 10000;

// The record rides on its button and goes with it when the page is rebuilt.
class TGraphRecordData : public wxClientData {
 public:
  explicit TGraphRecordData(GraphControlRecord record) : mRecord(std::move(record)) {}
  GraphControlRecord mRecord;
};

std::string Text(const char* text) { return text ? text : ""; }

}  // namespace

TGraphProperty::TGraphProperty(PropertyControls& controls) : TPropertyKind(controls, kGraphKind) {}

void TGraphProperty::Reset() {
  TPropertyKind::Reset();
  mGraphButtons.clear();
  ++mPage;
}

void TGraphProperty::Connect(wxWindow& page) {
  // Not the base's link handler: a graph's label does not select its call.
  page.Bind(wxEVT_HYPERLINK, &TGraphProperty::OnLabelLink, this, Kind().firstId, Kind().lastId);
  page.Bind(wxEVT_BUTTON, &TGraphProperty::OnEditGraph, this, Kind().firstId, Kind().lastId);
}

TCallRef TGraphProperty::RefOf(int index) const {
  if (!Valid(index)) return {};
  return {GetRecord(index).label, GetRecord(index).occurrence};
}

// The caller must have checked the index. The reference points into the button's own data and dies
// with it.
GraphControlRecord& TGraphProperty::GetRecord(int index) const {
  return static_cast<TGraphRecordData*>(mGraphButtons[size_t(index)]->GetClientObject())->mRecord;
}

void TGraphProperty::Add(const char* keysText, const char* minText, const char* maxText, const char* label) {
  const int id = TakeId();
  if (id < 0) return;
  AddLabelRow(id, Text(label));
  wxBoxSizer* row = AddRow();
  auto* button = new wxButton(ControlWindow(), id, _("Edit Graph"), wxDefaultPosition, wxSize(170, -1));
  row->Add(button, 0, wxALIGN_CENTER_VERTICAL | wxLEFT | wxRIGHT, 5);
  // The button takes ownership of the data. The record's order is label, minimum, maximum, keys,
  // unlike Add's parameters.
  button->SetClientObject(new TGraphRecordData(
      {Text(label), Text(minText), Text(maxText), Text(keysText), NextOccurrence(Text(label))}));
  mGraphButtons.push_back(button);
  FinishControl();
}

// The link has no address; its click does nothing.
void TGraphProperty::OnLabelLink(wxHyperlinkEvent&) {}

void TGraphProperty::OnEditGraph(wxCommandEvent& event) { EditGraph(IndexOf(event)); }

void TGraphProperty::EditGraph(int index) {
  if (!Valid(index) || !gMainFrame || !gMainFrame->GetEditor()) return;
  // A copy, because the page and its buttons can be rebuilt while the edit runs.
  GraphControlRecord record = GetRecord(index);
  const int page = mPage;
  const bool wasInDialog = gMainFrame->BeginDialog();
  CGraphEditorDlg dialog(mOwner.Pane().GetPanel(), kGraphDialogId, _("Graph Editor"), wxDefaultPosition, wxSize(400, 300),
                         wxCAPTION | wxRESIZE_BORDER | wxSYSTEM_MENU | wxCLOSE_BOX | wxTAB_TRAVERSAL);
  dialog.Model().mTimeSpan = 400;
  const GraphKind kind = LoadGraphCurves(record, dialog.Model());
  dialog.ShowControlsFor(kind);
  dialog.ResetView();
  // Cancel stops before ApplyGraphEdit. The page is compared after it, as a rebuild could put
  // another control at the same index: opened on page 3 and now at 4, nothing is stored.
  if (dialog.ShowModal() == wxID_OK && ApplyGraphEdit(*gMainFrame->GetEditor(), index, record, dialog.Model(), kind) &&
      page == mPage && Valid(index))
    GetRecord(index).keysText = record.keysText;
  gMainFrame->SetInDialog(wasInDialog);
}
