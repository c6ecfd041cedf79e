/*
 * Receives the control-building calls of scripts and hands each to the property kind responsible
 * for it. The object owns the kinds, while the pane owns the windows and calls PageBuilt for a new
 * page so that the kinds move over to it. Undo, typed values and call selection pass through here
 * too.
 */
#include "propertycontrols.h"

#include "choiceproperty.h"
#include "colorproperty.h"
#include "graphproperty.h"
#include "propertiespane.h"
#include "sliderproperty.h"
#include "textureproperty.h"

namespace {

template <class K>
K* Own(std::vector<std::unique_ptr<TPropertyKind>>& kinds, std::unique_ptr<K> kind) {
  // Taken before the move empties the unique_ptr. The object stays at its address even when the
  // vector grows, so the pointer is good for as long as the kind stays in the list.
  K* raw = kind.get();
  kinds.push_back(std::move(kind));
  return raw;
}

}  // namespace

PropertyControls::PropertyControls(PropertiesManager& pane, TEditor& editor) : mPane(pane), mEdit(editor) {
  mSliders = Own(mKinds, std::make_unique<TSliderProperty>(*this));
  mTextures = Own(mKinds, std::make_unique<TTextureProperty>(*this));
  mChoices = Own(mKinds, std::make_unique<TChoiceProperty>(*this));
  mColors = Own(mKinds, std::make_unique<TColorProperty>(*this));
  mDocs = Own(mKinds, std::make_unique<TDocProperty>(*this));
  mGraphs = Own(mKinds, std::make_unique<TGraphProperty>(*this));
  // The pane built its current page before it had these controls, so the kinds are connected to it
  // here. Registration follows, once calls can be served.
  PageBuilt();
  SetPropertyControls(this);
}

PropertyControls::~PropertyControls() {
  // Withdraws the registration only if no other builder has taken its place.
  if (GetPropertyControls() == this) SetPropertyControls(nullptr);
}

void PropertyControls::PageBuilt() {
  for (auto& kind : mKinds) {
    // Reset comes first, so that nothing from the previous page is held when the kind connects to
    // the new one.
    kind->Reset();
    kind->Connect(*mPane.GetPanel());
  }
}

void PropertyControls::AddKind(std::unique_ptr<TPropertyKind> kind) {
  // The current page already exists, and PageBuilt reaches this kind only from the next page on.
  // The move below empties the pointer, so connecting comes first.
  kind->Connect(*mPane.GetPanel());
  mKinds.push_back(std::move(kind));
}

float PropertyControls::AddSlider(float value, const char* label, float min, float max) {
  // A null label is passed on as an empty string, and the script gets its value back unchanged.
  mSliders->Add(value, label ? label : "", min, max);
  return value;
}

void PropertyControls::AddTexturePick(const char* value, const char* label) {
  mTextures->Add(value ? value : "", label ? label : "");
}

void PropertyControls::AddColorPick(int r, int g, int b, int a, const char* label) {
  mColors->Add(r, g, b, a, label ? label : "");
}

void PropertyControls::AddDoc(const char* text, const char* label) { mDocs->Add(text ? text : "", label ? label : ""); }

void PropertyControls::AddGraph(const char* keysText, const char* minText, const char* maxText, const char* label) {
  mGraphs->Add(keysText, minText, maxText, label);
}

void PropertyControls::BeginChoice(const char* label) { mChoices->Add(label ? label : ""); }

void PropertyControls::AddChoiceItem(const char* description, const char* value, bool selected) {
  mChoices->AppendItem(description ? description : "", value ? value : "", selected);
}

void PropertyControls::SetSliderControl(int control, int position, float value) {
  mSliders->SetControl(control, position, value);
}
void PropertyControls::SetAlphaControl(int control, int alpha) { mColors->SetAlpha(control, alpha); }
void PropertyControls::SetTextureControl(int control, const std::string& name) { mTextures->SetName(control, name); }
void PropertyControls::SetColorControl(int control, int r, int g, int b, int a) { mColors->SetColor(control, r, g, b, a); }
void PropertyControls::SetChoiceControl(int control, int row) { mChoices->SetSelection(control, row); }

void PropertyControls::ApplyTypedValues() {
  // Only sliders, colors and textures are asked; choices, docs and graphs take no part.
  mSliders->ApplyTyped();
  mColors->ApplyTyped();
  mTextures->ApplyTyped();
}

void PropertyControls::RunTypedApply(const std::function<void()>& apply) {
  // The flag is up only while apply runs, so code called from it can tell a typed value being
  // applied.
  mApplyingTyped = true;
  apply();
  mApplyingTyped = false;
}

bool PropertyControls::SelectCall(const TControlKind& kind, const TCallRef& ref) {
  size_t from = 0, to = 0;
  ScriptEditor* page = mPane.GetScriptEditor();
  // When the call is not found, neither the selection nor the shown page changes.
  if (!page || !mEdit.FindCallRange(kind, ref, &from, &to)) return false;
  page->GotoPos(int(from));
  page->SetSelection(int(from), int(to));
  mPane.ShowScriptPage();
  return true;
}
