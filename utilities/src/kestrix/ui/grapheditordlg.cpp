// The graph editor's window, its control row, colour editing, help and geometry.
#include "grapheditordlg.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/colordlg.h>
#include <wx/config.h>
#include <wx/filename.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/stdpaths.h>
#include <wx/textctrl.h>
#include <wx/utils.h>

#include "customcolourdata.h"
#include "dialoglayout.h"
#include "helpfile.h"
#include "messagebox.h"
#include "numbertext.h"
#include "scripttext.h"

namespace {

enum : int {
  kIdRedLabel = 10001,
  kIdRedText = 10002,
  kIdHelp = 10003,
  kIdGreenText = 10004,
  kIdBlueText = 10005,
  kIdValueText = 10006,
  kIdPick = 10007,
  kIdPlot = 10008,
  kIdCopy = 10009,
  kIdPaste = 10010,
  kIdGreenLabel = 10011,
  kIdBlueLabel = 10012,
  kIdValueLabel = 10013,
  // The three check ids must stay consecutive and in curve order, because OnCurveCheckClick turns
  // an id into a curve index by subtraction.
  kIdCurveCheckA = 10014,
  kIdCurveCheckB = 10015,
  kIdCurveCheckC = 10016,
};

const wxColour kLabelText(1, 1, 1);

// Handed to GraphDialogGeometry::Read as its way into the configuration; a key that is not stored
// yields the fallback.
std::string ReadConfig(const std::string& key, const std::string& fallback) {
  return FromWx(wxConfigBase::Get()->Read(ToWx(key), ToWx(fallback)));
}

// Does not flush: StoreGeometry does so once after all its keys are written.
void WriteConfig(const std::string& key, const std::string& value) { wxConfigBase::Get()->Write(ToWx(key), ToWx(value)); }

wxString Int(int value) { return wxString::Format("%d", value); }

}  // namespace

wxIMPLEMENT_DYNAMIC_CLASS(CGraphEditorDlg, wxDialog);

// Only what reaches the dialog itself is listed here. Mouse, key, paint and focus events do not
// travel up from a child window, so CreateControls binds those on the plot and the fields
// directly.
wxBEGIN_EVENT_TABLE(CGraphEditorDlg, wxDialog)
  EVT_BUTTON(wxID_OK, CGraphEditorDlg::OnOkOrCancelClick)
  EVT_BUTTON(wxID_CANCEL, CGraphEditorDlg::OnOkOrCancelClick)
  EVT_CLOSE(CGraphEditorDlg::OnCloseWindow)
  EVT_BUTTON(kIdHelp, CGraphEditorDlg::OnHelpClick)
  EVT_BUTTON(kIdPick, CGraphEditorDlg::OnPickClick)
  EVT_BUTTON(kIdCopy, CGraphEditorDlg::OnCopyClick)
  EVT_BUTTON(kIdPaste, CGraphEditorDlg::OnPasteClick)
  EVT_CHECKBOX(kIdCurveCheckA, CGraphEditorDlg::OnCurveCheckClick)
  EVT_CHECKBOX(kIdCurveCheckB, CGraphEditorDlg::OnCurveCheckClick)
  EVT_CHECKBOX(kIdCurveCheckC, CGraphEditorDlg::OnCurveCheckClick)
  EVT_TEXT_ENTER(kIdRedText, CGraphEditorDlg::OnFieldEnter)
  EVT_TEXT_ENTER(kIdGreenText, CGraphEditorDlg::OnFieldEnter)
  EVT_TEXT_ENTER(kIdBlueText, CGraphEditorDlg::OnFieldEnter)
  EVT_TEXT_ENTER(kIdValueText, CGraphEditorDlg::OnFieldEnter)
  EVT_SIZE(CGraphEditorDlg::OnSize)
  EVT_MOVE(CGraphEditorDlg::OnMove)
wxEND_EVENT_TABLE()

CGraphEditorDlg::CGraphEditorDlg() { Init(); }

CGraphEditorDlg::CGraphEditorDlg(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& pos,
                                 const wxSize& size, long style) {
  Init();
  Create(parent, id, caption, pos, size, style);
}

void CGraphEditorDlg::Init() { mModel = GraphEditorModel(); }

bool CGraphEditorDlg::Create(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& pos,
                             const wxSize& size, long style) {
  // Several handlers skip their command events; this style stops such events at the dialog instead
  // of letting them go on to the parent window.
  SetExtraStyle(wxWS_EX_BLOCK_EVENTS);
  wxDialog::Create(parent, id, caption, pos, size, style, "dialog");
  CreateControls();
  FitControlsToText(this);
  // Sizes the dialog to its sizer and makes that its least size, so the controls must be built and
  // fitted first. PlaceFromStore sets another minimum when the dialog is shown.
  if (GetSizer()) GetSizer()->SetSizeHints(this);
  Centre(wxBOTH);
  return true;
}

void CGraphEditorDlg::CreateControls() {
  auto* top = new wxBoxSizer(wxVERTICAL);
  SetSizer(top);
  // The graph: a window of its own, so it can take the keyboard focus for its keys.
  mPlot = new wxWindow(this, kIdPlot, wxDefaultPosition, wxSize(50, 50), wxWANTS_CHARS | wxFULL_REPAINT_ON_RESIZE);
  // The toolkit no longer clears the background before a paint event, which avoids flicker but
  // leaves OnPaint to cover the whole area.
  mPlot->SetBackgroundStyle(wxBG_STYLE_PAINT);
  // The plot has the only nonzero proportion in this sizer, so it takes all the extra height when
  // the dialog grows.
  top->Add(mPlot, 1, wxEXPAND | wxALL, 5);
  // Each cell as wide as its own controls: equal cells would double the dialog's width.
  auto* grid = new wxFlexGridSizer(1, 2, 0, 0);
  // The first column takes the spare width, which keeps OK and Cancel at the right edge.
  grid->AddGrowableCol(0);
  top->Add(grid, 0, wxEXPAND | wxALL, 5);

  auto* row = new wxBoxSizer(wxHORIZONTAL);
  grid->Add(row, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
  const int item = wxALIGN_CENTER_VERTICAL | wxALL;
  const int label = wxALIGN_CENTER_VERTICAL | wxLEFT | wxTOP | wxBOTTOM;
  mHelpButton = new wxButton(this, kIdHelp, _("?"), wxDefaultPosition, wxSize(20, -1), wxBU_EXACTFIT);
  row->Add(mHelpButton, 0, item, 5);
  row->Add(10, 5, 0, item, 5);
  // Makes a label and its text field and stores both in the members passed by reference. Without
  // wxTE_PROCESS_ENTER the field would send no EVT_TEXT_ENTER, and Enter would not commit.
  auto field = [&](wxStaticText*& labelCtrl, int labelId, const char* text, wxTextCtrl*& fieldCtrl, int fieldId) {
    labelCtrl = new wxStaticText(this, labelId, wxGetTranslation(text));
    row->Add(labelCtrl, 0, label, 5);
    fieldCtrl = new wxTextCtrl(this, fieldId, wxEmptyString, wxDefaultPosition, wxSize(60, -1), wxTE_PROCESS_ENTER);
    fieldCtrl->Bind(wxEVT_KILL_FOCUS, &CGraphEditorDlg::OnFieldFocusLost, this);
    row->Add(fieldCtrl, 0, item, 5);
  };
  field(mRedLabel, kIdRedLabel, "R", mRedText, kIdRedText);
  field(mGreenLabel, kIdGreenLabel, "G", mGreenText, kIdGreenText);
  field(mBlueLabel, kIdBlueLabel, "B", mBlueText, kIdBlueText);
  // This label starts as "A"; ShowControlsFor changes it to "Value" for a graph that is not a
  // colour graph.
  field(mValueLabel, kIdValueLabel, "A", mValueText, kIdValueText);
  auto button = [&](int id, const char* text) {
    auto* b = new wxButton(this, id, wxGetTranslation(text), wxDefaultPosition, wxSize(40, -1), wxBU_EXACTFIT);
    row->Add(b, 0, item, 5);
    return b;
  };
  mPickButton = button(kIdPick, "Pick");
  row->Add(5, 5, 0, item, 5);
  mCopyButton = button(kIdCopy, "Copy");
  mPasteButton = button(kIdPaste, "Paste");
  // Each box wears its curve's colour and so doubles as the legend. It starts unticked;
  // ShowControlsFor sets it for the kind of graph.
  auto check = [&](int id, const char* text, const GraphColour& colour) {
    auto* box = new wxCheckBox(this, id, wxGetTranslation(text));
    box->SetValue(false);
    box->SetForegroundColour(wxColour(colour.red, colour.green, colour.blue));
    box->SetBackgroundColour(*wxBLACK);
    row->Add(box, 0, item, 5);
    return box;
  };
  mCurveCheckA = check(kIdCurveCheckA, "A", GraphChannelColour(0));
  mCurveCheckB = check(kIdCurveCheckB, "B", GraphChannelColour(1));
  mCurveCheckC = check(kIdCurveCheckC, "C", GraphChannelColour(2));

  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  grid->Add(buttons, 0, wxALIGN_RIGHT | wxALIGN_CENTER_VERTICAL | wxALL, 5);
  buttons->Add(new wxButton(this, wxID_OK, _("&OK")), 0, item, 5);
  buttons->Add(new wxButton(this, wxID_CANCEL, _("&Cancel")), 0, item, 5);

  mPlot->Bind(wxEVT_PAINT, &CGraphEditorDlg::OnPaint, this);
  mPlot->Bind(wxEVT_SIZE, &CGraphEditorDlg::OnPlotSize, this);
  for (const auto& type : {wxEVT_LEFT_DOWN, wxEVT_LEFT_UP, wxEVT_LEFT_DCLICK, wxEVT_MIDDLE_DOWN, wxEVT_MIDDLE_UP,
                           wxEVT_RIGHT_DOWN, wxEVT_RIGHT_UP, wxEVT_MOTION, wxEVT_MOUSEWHEEL})
    mPlot->Bind(type, &CGraphEditorDlg::OnMouse, this);
  mPlot->Bind(wxEVT_KEY_DOWN, &CGraphEditorDlg::OnKeyDown, this);
  mPlot->Bind(wxEVT_KEY_UP, &CGraphEditorDlg::OnKeyUp, this);
  mPlot->Bind(wxEVT_KILL_FOCUS, &CGraphEditorDlg::OnPlotFocusLost, this);
  mPlot->SetFocus();
}

// Switches the one control row between its two uses: the red, green and blue fields with the
// colour buttons, or a check box for each curve. The value field serves both.
void CGraphEditorDlg::ShowControlsFor(const GraphKind& kind) {
  const bool colour = kind.IsColour();
  mValueLabel->SetLabel(colour ? _("A") : _("Value"));
  for (wxStaticText* l : {mRedLabel, mGreenLabel, mBlueLabel, mValueLabel}) l->SetForegroundColour(kLabelText);
  for (wxWindow* w : std::initializer_list<wxWindow*>{mRedLabel, mGreenLabel, mBlueLabel, mRedText, mGreenText,
                                                      mBlueText, mPickButton, mCopyButton, mPasteButton})
    w->Show(colour);
  mValueLabel->Show();
  mValueText->Show();
  const wxCheckBox* checks[] = {mCurveCheckA, mCurveCheckB, mCurveCheckC};
  for (int k = 0; k < 3; ++k) {
    wxCheckBox* box = const_cast<wxCheckBox*>(checks[k]);
    // With two components, boxes 0 and 1 are shown and ticked and box 2 is hidden; a colour graph
    // shows none.
    const bool shown = !colour && kind.components > k;
    box->Show(shown);
    // SetValue sends no check box event, so SetCurveVisible is not run and the model is left as it
    // is.
    box->SetValue(shown);
  }
  // Hidden controls give up their room in the row only when the sizer runs again.
  Layout();
}

// ---------------------------------------------------------------------------
// Selection and fields.

void CGraphEditorDlg::SelectPoint(int curveIndex, int pointIndex) {
  // The model changes first because the fields are filled from its selection. The focus moves
  // last: leaving a field runs OnFieldFocusLost, and a selected point's own numbers are in the
  // fields by then.
  mModel.SelectPoint(curveIndex, pointIndex);
  ShowSelectedPoint();
  mPlot->SetFocus();
}

void CGraphEditorDlg::ShowSelectedPoint() {
  const GraphPoint* point = mModel.SelectedPoint();
  // With nothing selected the fields keep their text; emptying them is left to ClearFields.
  if (!point) return;
  mRedText->ChangeValue(Int(point->mRed));
  mGreenText->ChangeValue(Int(point->mGreen));
  mBlueText->ChangeValue(Int(point->mBlue));
  ShowValue(point->mValue);
}

void CGraphEditorDlg::ShowValue(double value) { mValueText->ChangeValue(ToWx(FormatTwoDecimals(value))); }

void CGraphEditorDlg::ClearFields() {
  for (wxTextCtrl* text : {mRedText, mGreenText, mBlueText, mValueText}) text->ChangeValue(wxEmptyString);
}

void CGraphEditorDlg::SetCurveVisible(int id, bool visible) {
  // When the model answers true the selection is dropped, with -1 for both curve and point.
  // SelectPoint then also gives the plot the focus.
  if (mModel.SetCurveVisible(id, visible)) SelectPoint(-1, -1);
  mPlot->Refresh();
}

void CGraphEditorDlg::ResetView() {
  mModel.ResetView();
  mPlot->Refresh();
}

void CGraphEditorDlg::FitView() {
  mModel.FitView();
  mPlot->Refresh();
}

// Offers all four fields to the model at once. A commit refreshes the fields and the plot; a
// refusal with a reason also shows a message; a failure without a reason changes nothing on
// screen.
void CGraphEditorDlg::CommitFields() {
  std::string refused;
  const bool committed = mModel.CommitFields(FromWx(mRedText->GetValue()), FromWx(mGreenText->GetValue()),
                                             FromWx(mBlueText->GetValue()), FromWx(mValueText->GetValue()), &refused);
  if (!committed && refused.empty()) return;
  // The fields show what the point holds: a clamped value, or the old ones after a refusal
  // (before the message, so that the focus it takes commits nothing again).
  ShowSelectedPoint();
  // OnFieldFocusLost goes by these modified marks, so none may be left set when the message box
  // takes the focus.
  for (wxTextCtrl* text : {mRedText, mGreenText, mBlueText, mValueText}) text->DiscardEdits();
  mPlot->Refresh();
  if (!committed) ShowMessageBox(ToWx(refused), _("Error"), wxOK | wxCENTRE, this);
}

void CGraphEditorDlg::OnFieldEnter(wxCommandEvent&) { CommitFields(); }

// Tab or a click elsewhere: what the user typed goes into the point.
void CGraphEditorDlg::OnFieldFocusLost(wxFocusEvent& event) {
  // One commit reads all four fields, so the first edited one found is enough and the loop stops
  // there.
  for (wxTextCtrl* text : {mRedText, mGreenText, mBlueText, mValueText})
    if (text->IsModified()) {
      CommitFields();
      break;
    }
  // The text control needs the event too, to finish losing the focus.
  event.Skip();
}

// ---------------------------------------------------------------------------
// Colours.

void CGraphEditorDlg::Pick() {
  GraphPoint* selected = mModel.SelectedPoint();
  if (!selected) return;
  // Copied only to give the chooser its first colour. The pointer is not kept across the modal
  // dialog; the selection is looked up again afterwards.
  const GraphPoint point = *selected;
  wxColourData data;
  data.SetChooseFull(true);
  LoadCustomColours(&data);
  // Keeps the low eight bits, the range of a colour channel: 300 would open the chooser at 44.
  data.SetColour(wxColour(point.mRed & 255, point.mGreen & 255, point.mBlue & 255));
  wxColourDialog dialog(this, &data);
  if (dialog.ShowModal() != wxID_OK) return;
  const wxColourData& chosen = dialog.GetColourData();
  // Reached only after OK, so cancelling leaves the stored custom colours as they were.
  StoreCustomColours(chosen);
  const wxColour colour = chosen.GetColour();
  mRedText->ChangeValue(Int(colour.Red()));
  mGreenText->ChangeValue(Int(colour.Green()));
  mBlueText->ChangeValue(Int(colour.Blue()));
  // Written straight into the point, not through CommitFields: the chooser's channels are already
  // within 0 to 255.
  if (GraphPoint* p = mModel.SelectedPoint()) {
    p->mRed = colour.Red();
    p->mGreen = colour.Green();
    p->mBlue = colour.Blue();
  }
  mPlot->Refresh();
}

void CGraphEditorDlg::OnPickClick(wxCommandEvent&) { Pick(); }
void CGraphEditorDlg::OnCopyClick(wxCommandEvent&) { mModel.CopyColour(); }

// The fields show the pasted colour, so a Tab afterwards keeps it.
void CGraphEditorDlg::OnPasteClick(wxCommandEvent&) {
  if (!mModel.PasteColour()) return;
  ShowSelectedPoint();
  mPlot->Refresh();
}

void CGraphEditorDlg::OnCurveCheckClick(wxCommandEvent& event) {
  event.Skip();
  // The id less the first box's id is the curve: 10015 - 10014 = 1, the box marked B.
  SetCurveVisible(event.GetId() - kIdCurveCheckA, event.IsChecked());
}

// ---------------------------------------------------------------------------
// Help and geometry.

void CGraphEditorDlg::OnHelpClick(wxCommandEvent& event) {
  event.Skip();
  // No compiled-help viewer here: the desktop opens the help file, without a shell.
  OpenHelpFile(FromWx(wxStandardPaths::Get().GetExecutablePath()));
}

// The stored place is applied only when a hidden dialog is shown; showing a visible one again
// leaves it where the user put it.
bool CGraphEditorDlg::Show(bool show) {
  // Placed and sized before it is mapped: a size given once it is on the screen races the
  // window manager's answer to the first one, and the dialog could stay at that.
  if (show && !IsShown()) PlaceFromStore();
  return wxDialog::Show(show);
}

void CGraphEditorDlg::PlaceFromStore() {
  mGeometry = GraphDialogGeometry::Read(ReadConfig);
  // A copy, because SetSize and Move can bring OnSize and OnMove, which overwrite mGeometry. Read
  // from there, the stored position could be lost before Move uses it.
  const GraphDialogGeometry stored = mGeometry;
  SetMinSize(wxSize(740, 210));
  // The two -1 leave the position alone for now; a stored width or height of -1 asks for the
  // toolkit's default.
  SetSize(-1, -1, stored.width, stored.height, wxSIZE_AUTO);  // kept at least the minimum
  // Only -1 in both means no stored position. With x = -1 and y = 40 the dialog still moves, and
  // wxSIZE_USE_EXISTING keeps its present x.
  if (stored.x != -1 || stored.y != -1)
    Move(stored.x, stored.y, wxSIZE_USE_EXISTING);
  else
    CentreOnScreen(wxBOTH);
}

void CGraphEditorDlg::StoreGeometry() {
  // Writes what OnSize and OnMove last recorded; the window itself is not asked here.
  mGeometry.Write(WriteConfig);
  wxConfigBase::Get()->Flush();
}

// Cancel keeps the window's geometry just as OK does. Skipping the event lets wxDialog's own
// handling of the button close the dialog.
void CGraphEditorDlg::OnOkOrCancelClick(wxCommandEvent& event) {
  StoreGeometry();
  event.Skip();
}

void CGraphEditorDlg::OnCloseWindow(wxCloseEvent& event) {
  StoreGeometry();
  event.Skip();
}

// Records the position along with the size, so mGeometry is whole after a single size event.
void CGraphEditorDlg::OnSize(wxSizeEvent& event) {
  const wxPoint at = GetPosition();
  mGeometry.x = at.x;
  mGeometry.y = at.y;
  mGeometry.width = event.GetSize().GetWidth();
  mGeometry.height = event.GetSize().GetHeight();
  Refresh();
  // The toolkit's own size handling lays out the sizer, so without this the controls would not
  // follow the window.
  event.Skip();
}

// Updates the position alone; the width and height stay as the last size event left them.
void CGraphEditorDlg::OnMove(wxMoveEvent& event) {
  const wxPoint at = GetPosition();
  mGeometry.x = at.x;
  mGeometry.y = at.y;
  event.Skip();
}
