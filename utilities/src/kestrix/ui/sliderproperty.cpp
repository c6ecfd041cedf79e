/*
 * Runs the range sliders of the Properties page, each a scroll bar with its range's ends and a
 * value field. Add appends a control, and later events find it again by the index in its window
 * id. A drag goes through TrackSlider while it moves and FinishSlider when it ends; typed text
 * goes through ApplyText and the base's ApplyField. SetControl only updates the bar and field and
 * makes no edit.
 */
#include "sliderproperty.h"

#include <wx/stattext.h>

#include "dialoglayout.h"
#include "numbertext.h"
#include "propertiespane.h"
#include "propertycontrols.h"
#include "propertyedit.h"
#include "scripttext.h"
#include "slidermath.h"

TSliderProperty::TSliderProperty(PropertyControls& controls) : TPropertyKind(controls, kSliderKind) {}

void TSliderProperty::Reset() {
  TPropertyKind::Reset();
  mDragStartPos = -1;
  mControls.clear();
}

void TSliderProperty::Connect(wxWindow& page) {
  TPropertyKind::Connect(page);
  const int first = Kind().firstId, last = Kind().lastId;
  page.Bind(wxEVT_SCROLL_THUMBTRACK, &TSliderProperty::OnTrack, this, first, last);
  page.Bind(wxEVT_SCROLL_CHANGED, &TSliderProperty::OnScrollEnd, this, first, last);
  page.Bind(wxEVT_TEXT_ENTER, &TSliderProperty::OnTextEnter, this, first, last);
}

TCallRef TSliderProperty::RefOf(int index) const {
  if (!(Valid(index))) return {};
  return {mControls[size_t(index)].label, mControls[size_t(index)].occurrence};
}

void TSliderProperty::Add(float value, const std::string& label, float min, float max) {
  // The label link, bar and field share this id, and its offset from the first id is the control's
  // index in mControls. So each id taken needs exactly one push_back; a full range adds nothing.
  const int id = TakeId();
  if (id < 0) return;
  wxWindow* parent = ControlWindow();
  AddLabelRow(id, label);
  wxBoxSizer* row = AddRow();
  auto* minText = new wxStaticText(parent, wxID_STATIC, FormatTwoDecimals(min), wxDefaultPosition, wxSize(50, -1));
  auto* bar = new wxScrollBar(parent, id, wxDefaultPosition, wxSize(-1, 20), wxSB_HORIZONTAL);
  auto* maxText = new wxStaticText(parent, wxID_STATIC, FormatTwoDecimals(max), wxDefaultPosition, wxSize(50, -1));
  auto* field = new wxTextCtrl(parent, id, FormatTwoDecimals(value), wxDefaultPosition, wxSize(kFieldWidth, -1), wxTE_PROCESS_ENTER);
  // The range's ends and the value field show their numbers whole.
  FitToText(minText);
  FitToText(maxText);
  wxString widest;
  // The longest text wins, not the largest number: for -100, 100 and 5 that is "-100.00".
  for (float number : {min, max, value})
    if (FormatTwoDecimals(number).length() > widest.length()) widest = FormatTwoDecimals(number);
  FitFieldToText(field, widest);
  row->Add(minText, 0, wxALIGN_CENTER_VERTICAL | wxLEFT, 5);
  row->Add(bar, 1, wxALIGN_CENTER_VERTICAL | wxLEFT | wxRIGHT, 10);
  row->Add(maxText, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 5);
  row->Add(field, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 5);
  bar->SetScrollbar(SliderPosition(value, min, max), 1, kSliderSteps, 1);
  // Numbers the bar cannot map (the script run has said so in the Output pane).
  if (!SliderNumbersProblem(label, value, min, max).empty()) {
    bar->Disable();
    field->Disable();
  }
  // Key and focus events do not propagate to parent windows, so they are bound on the field, not
  // in Connect.
  field->Bind(wxEVT_CHAR, &TSliderProperty::OnFieldChar, this);
  field->Bind(wxEVT_KILL_FOCUS, &TSliderProperty::OnFieldLeft, this);
  mControls.push_back({bar, field, label});
  mControls.back().occurrence = NextOccurrence(label);
  // ApplyField compares against this text, so leaving an untouched field records nothing.
  mControls.back().text.shown = field->GetValue();
  FinishControl();
}

void TSliderProperty::SetControl(int index, int position, float value) {
  // A control of a page built after the action was made may be another one, or none.
  if (!Valid(index)) return;
  TControl& control = mControls[size_t(index)];
  control.bar->SetThumbPosition(position);
  ShowInField(control.field, control.text, FormatTwoDecimals(value));
}

void TSliderProperty::ApplyTyped() {
  for (int index = 0; index < GetCount(); ++index) ApplyText(index, TApplyBy::kLeaving);
}

void TSliderProperty::OnTrack(wxScrollEvent& event) {
  event.Skip();
  const int index = IndexOf(event);
  TPropertyEdit* edit = &mOwner.Edit();
  if (!Valid(index) || !edit) return;
  TControl& control = mControls[size_t(index)];
  float value = 0;
  int snap = -1;
  if (!edit->TrackSlider(RefOf(index), event.GetPosition(), &value, &snap)) return;
  if (snap >= 0) control.bar->SetThumbPosition(snap);
  ShowInField(control.field, control.text, FormatTwoDecimals(value));
  // The first tracked move of a drag sets this; OnScrollEnd puts it back to -1 for the next.
  if (mDragStartPos < 0) mDragStartPos = control.bar->GetThumbPosition();
}

void TSliderProperty::OnScrollEnd(wxScrollEvent& event) {
  const int index = IndexOf(event);
  TPropertyEdit* edit = &mOwner.Edit();
  if (!Valid(index) || !edit) return;
  // The bar is read, not the event, because OnTrack may have snapped the thumb.
  edit->FinishSlider(index, RefOf(index), mControls[size_t(index)].bar->GetThumbPosition());
  mDragStartPos = -1;
}

void TSliderProperty::OnTextEnter(wxCommandEvent& event) {
  ApplyText(IndexOf(event), TApplyBy::kKey);
  event.Skip();
}

void TSliderProperty::OnFieldChar(wxKeyEvent& event) {
  // Tab applies before the focus moves on; the focus loss that follows then finds the text shown
  // or noted as refused and does not apply it again.
  if (event.GetKeyCode() == WXK_TAB) ApplyText(IndexOf(event), TApplyBy::kKey);
  event.Skip();
}

void TSliderProperty::OnFieldLeft(wxFocusEvent& event) {
  event.Skip();
  // A field of a page being replaced has no control any more.
  const int index = IndexOf(event);
  // Ids start again on each page, so a late event from an old field can carry the index of a new
  // control; comparing the windows keeps it from applying that one.
  if (Valid(index) && mControls[size_t(index)].field == event.GetEventObject()) ApplyText(index, TApplyBy::kLeaving);
}

void TSliderProperty::ApplyText(int index, TApplyBy by) {
  TPropertyEdit* edit = &mOwner.Edit();
  if (!Valid(index) || !edit) return;
  TControl& control = mControls[size_t(index)];
  ApplyField(control.field, control.text, by, [&] {
    mDragStartPos = control.bar->GetThumbPosition();
    float value = 0;
    int position = 0;
    // On success the value is recorded as read, while the position is clamped: kSliderSteps + 5
    // becomes kSliderSteps - 1. On failure a negative position leaves the typed text in the field,
    // for ApplyField to keep after Enter or replace on leaving.
    if (edit->ReadTypedSlider(RefOf(index), FromWx(control.field->GetValue()), &value, &position)) {
      // The bar keeps the thumb within its range; the action records where it stands.
      control.bar->SetThumbPosition(std::max(0, std::min(position, kSliderSteps - 1)));
      edit->RecordSlider(index, RefOf(index), value, control.bar->GetThumbPosition());
    } else if (position >= 0) {
      ShowInField(control.field, control.text, FormatTwoDecimals(value));  // refused: the call's value again
    }
    mDragStartPos = -1;
  });
}
