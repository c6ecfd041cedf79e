// The property controls of the Properties pane: the builder the control-building script
// bindings call, one kind per GUI_* call (slider, texture, choice, colour,
// documentation; more join with AddKind), and what undo and redo set them back to.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "controlcall.h"
#include "previewenv.h"
#include "propertyedit.h"

class PropertiesManager;
class TEditor;
class TPropertyKind;
class TSliderProperty;
class TColorProperty;
class TTextureProperty;
class TChoiceProperty;
class TDocProperty;
class TGraphProperty;
class wxWindow;

class PropertyControls : public TPropertyControls {
 public:
  // Builds the kinds onto the pane's current page and becomes the scripts' builder.
  PropertyControls(PropertiesManager& pane, TEditor& editor);
  ~PropertyControls() override;
  PropertyControls(const PropertyControls&) = delete;
  PropertyControls& operator=(const PropertyControls&) = delete;

  // The pane replaced its Properties page by an empty one: every kind forgets its
  // controls, takes ids from its first again and binds its events on the new page.
  void PageBuilt();
  // A kind of control joins the page.
  void AddKind(std::unique_ptr<TPropertyKind> kind);

  // The control-building script bindings.
  float AddSlider(float value, const char* label, float min, float max) override;
  void AddTexturePick(const char* value, const char* label) override;
  void AddColorPick(int r, int g, int b, int a, const char* label) override;
  void AddDoc(const char* text, const char* label) override;
  void BeginChoice(const char* label) override;
  void AddChoiceItem(const char* description, const char* value, bool selected) override;
  void AddGraph(const char* keysText, const char* minText, const char* maxText, const char* label) override;

  // Undo and redo set a control of the current page back; an index the page does not
  // hold is skipped.
  void SetSliderControl(int control, int position, float value);
  void SetAlphaControl(int control, int alpha);
  void SetTextureControl(int control, const std::string& name);
  void SetColorControl(int control, int r, int g, int b, int a);
  void SetChoiceControl(int control, int row);

  // Applies the value typed into a slider's, an alpha or a texture field and not yet
  // applied, as Enter applies it: before a command saves, runs, closes or selects.
  void ApplyTypedValues();
  // Runs one apply of a typed value; while it runs (its script may open a message box,
  // which takes the focus) IsApplyingTyped holds and no other starts.
  bool IsApplyingTyped() const { return mApplyingTyped; }
  void RunTypedApply(const std::function<void()>& apply);

  // Selects the control's call on the Script page (from its name up to its ");") and
  // brings that page to the front; false when the call is not in the text.
  bool SelectCall(const TControlKind& kind, const TCallRef& ref);

  PropertiesManager& Pane() { return mPane; }
  TPropertyEdit& Edit() { return mEdit; }
  TSliderProperty& Sliders() { return *mSliders; }
  TColorProperty& Colors() { return *mColors; }
  TTextureProperty& Textures() { return *mTextures; }
  TChoiceProperty& Choices() { return *mChoices; }
  TDocProperty& Docs() { return *mDocs; }
  TGraphProperty& Graphs() { return *mGraphs; }

 private:
  PropertiesManager& mPane;
  TPropertyEdit mEdit;
  std::vector<std::unique_ptr<TPropertyKind>> mKinds;
  TSliderProperty* mSliders;
  TColorProperty* mColors;
  TTextureProperty* mTextures;
  TChoiceProperty* mChoices;
  TDocProperty* mDocs;
  TGraphProperty* mGraphs;
  bool mApplyingTyped = false;
};
