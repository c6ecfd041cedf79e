// Slider controls (GUI_Slider): the label link, a scroll bar of 1000 steps between the
// min and max texts, and a field with the value. Dragging previews; letting go, or Enter
// or Tab in the field, or leaving the field with a value typed, records "Change slider".
#pragma once

#include <wx/scrolbar.h>
#include <wx/textctrl.h>

#include <vector>

#include "propertykind.h"

class TSliderProperty : public TPropertyKind {
 public:
  explicit TSliderProperty(PropertyControls& controls);

  void Add(float value, const std::string& label, float min, float max);
  // The control as an undo or redo leaves it: thumb and field.
  void SetControl(int index, int position, float value);
  // A value typed into a field and not yet applied is applied as Enter applies it.
  void ApplyTyped();

  void Reset() override;
  void Connect(wxWindow& page) override;
  TCallRef RefOf(int index) const override;

  struct TControl {
    wxScrollBar* bar;
    wxTextCtrl* field;
    std::string label;
    int occurrence = 0;  // which call with the label is its own
    TFieldText text = {};
  };
  int GetCount() const { return int(mControls.size()); }
  const TControl& Get(int index) const { return mControls[size_t(index)]; }

 private:
  void OnTrack(wxScrollEvent& event);
  void OnScrollEnd(wxScrollEvent& event);
  void OnTextEnter(wxCommandEvent& event);
  void OnFieldChar(wxKeyEvent& event);
  void OnFieldLeft(wxFocusEvent& event);
  void ApplyText(int index, TApplyBy by);
  bool Valid(int index) const { return index >= 0 && index < GetCount(); }

  std::vector<TControl> mControls;
  // The thumb position a drag started from; -1 when no drag is under way.
  int mDragStartPos = -1;
};
