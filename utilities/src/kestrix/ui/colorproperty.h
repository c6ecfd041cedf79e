// Colour controls (GUI_ColorPick): the label link, a "Choose color" button showing the
// call's colour, and an alpha bar (0 to 255) with its field. The button's colour dialog
// writes red, green and blue ("Change color picker"); the bar and the field write alpha
// ("Change alpha slider"), the bar previewing while it is dragged, the field on Enter, Tab
// or leaving it with a value typed.
#pragma once

#include <wx/button.h>
#include <wx/colour.h>
#include <wx/scrolbar.h>
#include <wx/textctrl.h>

#include <vector>

#include "colorcall.h"
#include "propertykind.h"

class TColorProperty : public TPropertyKind {
 public:
  explicit TColorProperty(PropertyControls& controls);

  void Add(int r, int g, int b, int a, const std::string& label);
  // The button shows the colour (each component's low byte).
  void SetColor(int index, int r, int g, int b, int a);
  void SetAlpha(int index, int alpha);
  // An alpha typed into a field and not yet applied is applied as Enter applies it.
  void ApplyTyped();
  // What the colour dialog's OK does with the chosen colour.
  void ApplyChosenColor(int index, const wxColour& chosen);

  void Reset() override;
  void Connect(wxWindow& page) override;
  TCallRef RefOf(int index) const override;

  struct TControl {
    wxButton* button;
    wxScrollBar* alphaBar;
    wxTextCtrl* alphaField;
    std::string label;
    wxColour colour;  // as the button shows it
    int occurrence = 0;  // which call with the label is its own
    TFieldText alphaText = {};
  };
  int GetCount() const { return int(mControls.size()); }
  const TControl& Get(int index) const { return mControls[size_t(index)]; }

 private:
  void OnChooseColor(wxCommandEvent& event);
  void OnAlphaTrack(wxScrollEvent& event);
  void OnAlphaScrollEnd(wxScrollEvent& event);
  void OnAlphaTextEnter(wxCommandEvent& event);
  void OnAlphaFieldChar(wxKeyEvent& event);
  void OnAlphaFieldLeft(wxFocusEvent& event);
  void ApplyAlphaText(int index, TApplyBy by);
  void ShowColour(TControl& control, const wxColour& colour);
  bool Valid(int index) const { return index >= 0 && index < GetCount(); }

  std::vector<TControl> mControls;
};
