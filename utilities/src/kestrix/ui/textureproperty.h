// Texture controls (GUI_PickTexture): the label link, a field with the texture name and
// a "..." button that picks an image from the game folder. A picked name, or one typed and
// then Enter or the field left, is written as the call's quoted first argument ("Change
// texture picker").
#pragma once

#include <wx/button.h>
#include <wx/textctrl.h>

#include <vector>

#include "propertykind.h"

class TTextureProperty : public TPropertyKind {
 public:
  explicit TTextureProperty(PropertyControls& controls);

  void Add(const std::string& name, const std::string& label);
  void SetName(int index, const std::string& name);
  // What the picker's OK does with the chosen image name (relative, "/", no extension).
  void ApplyPickedName(int index, const std::string& name);
  // What Enter does with a name typed into the field.
  void ApplyTypedName(int index);
  // A name typed into a field and not yet applied is applied as Enter applies it.
  void ApplyTyped();

  void Reset() override;
  void Connect(wxWindow& page) override;
  TCallRef RefOf(int index) const override;

  struct TControl {
    wxTextCtrl* field;
    wxButton* button;
    std::string label;
    int occurrence = 0;  // which call with the label is its own
    TFieldText text = {};
  };
  int GetCount() const { return int(mControls.size()); }
  const TControl& Get(int index) const { return mControls[size_t(index)]; }

 private:
  void OnPickTexture(wxCommandEvent& event);
  void OnTextEnter(wxCommandEvent& event);
  void OnFieldLeft(wxFocusEvent& event);
  void ApplyName(int index, TApplyBy by);
  // The field's name written into the call (the typed path's folder becomes the working
  // folder).
  void ApplyFieldName(int index);
  bool Valid(int index) const { return index >= 0 && index < GetCount(); }

  std::vector<TControl> mControls;
};
