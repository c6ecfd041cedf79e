/*
 * Shows each colour call as a button with a swatch and an alpha bar with a field, and passes the
 * user's changes to TPropertyEdit. The three widgets of a control share one id, so an event from
 * any of them leads through IndexOf to the same entry of mControls. Red, green and blue go from
 * the colour dialog through ApplyChosenColor to RecordColor; alpha goes to TrackAlpha during a
 * drag and to RecordAlpha when the bar settles or a typed value is applied. SetColor and SetAlpha
 * work the other way and only update what is shown.
 */
#include "colorproperty.h"

#include <wx/bitmap.h>
#include <wx/colordlg.h>
#include <wx/dcmemory.h>
#include <wx/stattext.h>

#include "customcolourdata.h"
#include "kestrixframe.h"
#include "numbertext.h"
#include "propertiespane.h"
#include "propertycontrols.h"
#include "propertyedit.h"
#include "scripttext.h"

namespace {

constexpr int kAlphaRange = 255;

// Keeps the low byte of each component instead of clamping: 300 becomes 44 and -1 becomes 255.
wxColour ColourOf(int r, int g, int b, int a) {
  return wxColour((unsigned char)(r & 0xFF), (unsigned char)(g & 0xFF), (unsigned char)(b & 0xFF), (unsigned char)(a & 0xFF));
}

// The swatch the button shows: painted here, since themes may ignore a button's
// background colour.
wxBitmap Swatch(const wxColour& colour) {
  wxBitmap bitmap(24, 14);
  wxMemoryDC dc(bitmap);
  dc.SetPen(*wxBLACK_PEN);
  // Alpha is left out, so the swatch stays solid even for a fully transparent colour.
  dc.SetBrush(wxBrush(wxColour(colour.Red(), colour.Green(), colour.Blue())));
  dc.DrawRectangle(0, 0, 24, 14);
  // The bitmap has to be released from the drawing context before it can be used elsewhere.
  dc.SelectObject(wxNullBitmap);
  return bitmap;
}

}  // namespace

TColorProperty::TColorProperty(PropertyControls& controls) : TPropertyKind(controls, kColorKind) {}

void TColorProperty::Reset() {
  TPropertyKind::Reset();
  mControls.clear();
}

void TColorProperty::Connect(wxWindow& page) {
  TPropertyKind::Connect(page);
  const int first = Kind().firstId, last = Kind().lastId;
  // The button, bar and field have the same id, so the event type alone decides which handler
  // runs.
  page.Bind(wxEVT_BUTTON, &TColorProperty::OnChooseColor, this, first, last);
  page.Bind(wxEVT_SCROLL_THUMBTRACK, &TColorProperty::OnAlphaTrack, this, first, last);
  page.Bind(wxEVT_SCROLL_CHANGED, &TColorProperty::OnAlphaScrollEnd, this, first, last);
  page.Bind(wxEVT_TEXT_ENTER, &TColorProperty::OnAlphaTextEnter, this, first, last);
}

TCallRef TColorProperty::RefOf(int index) const {
  if (!(Valid(index))) return {};
  return {mControls[size_t(index)].label, mControls[size_t(index)].occurrence};
}

void TColorProperty::ShowColour(TControl& control, const wxColour& colour) {
  // Remembered because the colour dialog opens with it.
  control.colour = colour;
  control.button->SetBitmap(Swatch(colour));
  control.button->SetBackgroundColour(colour);
  control.button->Refresh();
}

void TColorProperty::Add(int r, int g, int b, int a, const std::string& label) {
  const int id = TakeId();
  if (id < 0) return;
  wxWindow* parent = ControlWindow();
  AddLabelRow(id, label);
  auto* group = new wxBoxSizer(wxVERTICAL);
  mOwner.Pane().GetControlSizer()->Add(group, 0, wxEXPAND | wxLEFT | wxRIGHT, 5);
  auto* buttonRow = new wxBoxSizer(wxHORIZONTAL);
  group->Add(buttonRow, 0, wxEXPAND | wxLEFT | wxRIGHT, 5);
  auto* button = new wxButton(parent, id, _("Choose color"), wxDefaultPosition, wxSize(170, -1));
  buttonRow->Add(button, 0, wxALIGN_CENTER_VERTICAL | wxLEFT | wxRIGHT, 5);
  auto* alphaRow = new wxBoxSizer(wxHORIZONTAL);
  group->Add(alphaRow, 0, wxEXPAND | wxLEFT | wxRIGHT, 5);
  auto* left = new wxStaticText(parent, wxID_STATIC, "Alpha     0", wxDefaultPosition, wxSize(50, -1));
  auto* bar = new wxScrollBar(parent, id, wxDefaultPosition, wxSize(-1, 20), wxSB_HORIZONTAL);
  auto* right = new wxStaticText(parent, wxID_STATIC, "255", wxDefaultPosition, wxSize(50, -1));
  // Without wxTE_PROCESS_ENTER the field would send no wxEVT_TEXT_ENTER. The text is the call's
  // alpha as given, while the stored colour keeps only its low byte.
  auto* field = new wxTextCtrl(parent, id, std::to_string(a), wxDefaultPosition, wxSize(kFieldWidth, -1), wxTE_PROCESS_ENTER);
  alphaRow->Add(left, 0, wxALIGN_CENTER_VERTICAL | wxLEFT, 5);
  alphaRow->Add(bar, 1, wxALIGN_CENTER_VERTICAL | wxLEFT | wxRIGHT, 10);
  alphaRow->Add(right, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 5);
  alphaRow->Add(field, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 5);
  // A thumb size of 0 lets the position reach the full range of 255; with a size of 1 it would
  // stop at 254.
  bar->SetScrollbar(a, 0, kAlphaRange, 1);
  // Key and focus events do not propagate to the parent window, so they are bound on the field
  // itself and not on the page.
  field->Bind(wxEVT_CHAR, &TColorProperty::OnAlphaFieldChar, this);
  field->Bind(wxEVT_KILL_FOCUS, &TColorProperty::OnAlphaFieldLeft, this);
  mControls.push_back({button, bar, field, label, wxColour()});
  mControls.back().occurrence = NextOccurrence(label);
  // Notes the starting text as shown by the program, so that it can be told from a typed value.
  mControls.back().alphaText.shown = field->GetValue();
  ShowColour(mControls.back(), ColourOf(r, g, b, a));
  FinishControl();
}

void TColorProperty::SetColor(int index, int r, int g, int b, int a) {
  if (Valid(index)) ShowColour(mControls[size_t(index)], ColourOf(r, g, b, a));
}

// Moves the bar and rewrites the field; the button needs no update, as its swatch ignores alpha.
void TColorProperty::SetAlpha(int index, int alpha) {
  if (!Valid(index)) return;
  TControl& control = mControls[size_t(index)];
  control.alphaBar->SetThumbPosition(alpha);
  ShowInField(control.alphaField, control.alphaText, std::to_string(alpha));
}

void TColorProperty::ApplyTyped() {
  // Takes the same path as a field losing the focus, for each control in turn.
  for (int index = 0; index < GetCount(); ++index) ApplyAlphaText(index, TApplyBy::kLeaving);
}

void TColorProperty::OnChooseColor(wxCommandEvent& event) {
  const int index = IndexOf(event);
  if (!Valid(index) || !gMainFrame) return;
  // The earlier state is kept and put back after OK and Cancel alike, so a dialog that was already
  // open still counts as open.
  const bool wasInDialog = gMainFrame->BeginDialog();
  wxColourData data;
  data.SetChooseFull(true);
  // Alpha has its own bar and field, so the dialog offers none.
  data.SetChooseAlpha(false);
  LoadCustomColours(&data);
  data.SetColour(mControls[size_t(index)].colour);
  wxColourDialog dialog(mOwner.Pane().GetPanel(), &data);
  if (dialog.ShowModal() == wxID_OK) {
    const wxColourData& chosen = dialog.GetColourData();
    // Custom colours are stored only on OK; Cancel leaves the stored ones as they were.
    StoreCustomColours(chosen);
    ApplyChosenColor(index, chosen.GetColour());
  }
  gMainFrame->SetInDialog(wasInDialog);
}

void TColorProperty::ApplyChosenColor(int index, const wxColour& chosen) {
  TPropertyEdit* edit = &mOwner.Edit();
  if (!Valid(index) || !edit) return;
  edit->RecordColor(index, RefOf(index), chosen.Red(), chosen.Green(), chosen.Blue());
}

void TColorProperty::OnAlphaTrack(wxScrollEvent& event) {
  event.Skip();
  const int index = IndexOf(event);
  TPropertyEdit* edit = &mOwner.Edit();
  if (!Valid(index) || !edit) return;
  TControl& control = mControls[size_t(index)];
  // While dragging, the field follows the bar only if TrackAlpha accepts the position; recording
  // waits for OnAlphaScrollEnd.
  if (edit->TrackAlpha(RefOf(index), event.GetPosition()))
    ShowInField(control.alphaField, control.alphaText, std::to_string(event.GetPosition()));
}

void TColorProperty::OnAlphaScrollEnd(wxScrollEvent& event) {
  event.Skip();
  const int index = IndexOf(event);
  TPropertyEdit* edit = &mOwner.Edit();
  if (!Valid(index) || !edit) return;
  const int alpha = mControls[size_t(index)].alphaBar->GetThumbPosition();
  // The value and the bar position are the same here; they can differ only for a typed value.
  edit->RecordAlpha(index, RefOf(index), alpha, alpha);
}

void TColorProperty::OnAlphaTextEnter(wxCommandEvent& event) {
  ApplyAlphaText(IndexOf(event), TApplyBy::kKey);
  event.Skip();
}

void TColorProperty::OnAlphaFieldChar(wxKeyEvent& event) {
  // Tab is applied before Skip hands the key on to move the focus.
  if (event.GetKeyCode() == WXK_TAB) ApplyAlphaText(IndexOf(event), TApplyBy::kKey);
  event.Skip();
}

void TColorProperty::OnAlphaFieldLeft(wxFocusEvent& event) {
  event.Skip();
  // A field of a page being replaced has no control any more.
  const int index = IndexOf(event);
  // An index alone is not enough: it could name a control of the new page with the same id, so the
  // field itself is compared too.
  if (Valid(index) && mControls[size_t(index)].alphaField == event.GetEventObject())
    ApplyAlphaText(index, TApplyBy::kLeaving);
}

void TColorProperty::ApplyAlphaText(int index, TApplyBy by) {
  TPropertyEdit* edit = &mOwner.Edit();
  if (!Valid(index) || !edit) return;
  TControl& control = mControls[size_t(index)];
  // The lambda captures locals by reference, so it may only run during this call.
  ApplyField(control.alphaField, control.alphaText, by, [&] {
    const int value = ReadLeadingInt(FromWx(control.alphaField->GetValue()));
    control.alphaBar->SetThumbPosition(std::max(0, std::min(value, kAlphaRange)));
    // The typed value is passed on unclamped beside the bar's position: typing 300 gives 300 and
    // 255, typing -5 gives -5 and 0.
    edit->RecordAlpha(index, RefOf(index), value, control.alphaBar->GetThumbPosition());
  });
}
