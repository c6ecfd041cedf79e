#include "propertyedit.h"

#include "actions.h"
#include "choicecall.h"
#include "colorcall.h"
#include "editor.h"
#include "numbertext.h"
#include "slidercall.h"
#include "slidermath.h"
#include "texturecall.h"

namespace {

// True, with one line in the Output pane, when the control's call is not in the text.
bool Missing(const TControlCall& call, const TControlKind& kind, const std::string& label) {
  if (!call.Found()) OutputText(MissingCallMessage(kind, label));
  return !call.Found();
}

// The rewritten text; nothing, with one line in the Output pane, when the call could not
// be rewritten or the rewrite would stop a script that compiled from compiling.
std::optional<std::string> Checked(const std::string& old, std::optional<std::string> rewritten,
                                   const TControlKind& kind, const std::string& label) {
  rewritten = CheckRewrite(old, std::move(rewritten));
  if (!rewritten) OutputText(MalformedCallMessage(kind, label));
  return rewritten;
}

}  // namespace

TControlCall TPropertyEdit::Find(const std::string& text, const TControlKind& kind, const std::string& label) {
  TControlCall call = FindControlCall(text, kind, label);
  Missing(call, kind, label);
  return call;
}

void TPropertyEdit::Preview(const std::string& text) {
  TRecordingPause pause(mEditor);
  mEditor.GetPreview().RunScript(mEditor.GetLayers().GetSelected(), text, false);
}

bool TPropertyEdit::TrackSlider(const std::string& label, int position, float* value, int* snap) {
  const std::string text = mEditor.GetPage().GetText();
  const TSliderCall slider = FindSliderCall(text, label);
  if (Missing(slider.call, kSliderKind, label)) return false;
  *value = SliderValue(position, slider.min, slider.max);
  const auto rewritten = Checked(text, RewriteSliderValue(text, slider.call, *value), kSliderKind, label);
  if (!rewritten) return false;
  if (!SliderZeroSnap(*value, slider.min, slider.max, snap)) *snap = -1;
  Preview(*rewritten);
  return true;
}

bool TPropertyEdit::FinishSlider(int control, const std::string& label, int position) {
  const TSliderCall slider = FindSliderCall(mEditor.GetPage().GetText(), label);
  if (Missing(slider.call, kSliderKind, label)) return false;
  return RecordSlider(control, label, SliderValue(position, slider.min, slider.max), position);
}

bool TPropertyEdit::ReadTypedSlider(const std::string& label, const std::string& typed, float* value, int* position) {
  const TSliderCall slider = FindSliderCall(mEditor.GetPage().GetText(), label);
  if (Missing(slider.call, kSliderKind, label)) return false;
  *value = ReadLeadingFloat(typed);
  *position = SliderTypedPosition(*value, slider.min, slider.max);
  return true;
}

bool TPropertyEdit::RecordSlider(int control, const std::string& label, float value, int newPosition) {
  const std::string text = mEditor.GetPage().GetText();
  const TSliderCall slider = FindSliderCall(text, label);
  if (Missing(slider.call, kSliderKind, label)) return false;
  const auto rewritten = Checked(text, RewriteSliderValue(text, slider.call, value), kSliderKind, label);
  if (!rewritten) return false;
  // The old thumb position follows from the old value: a drag's first tracked position
  // is already off it, and a change without a drag has none.
  const int oldPosition = SliderPosition(slider.value, slider.min, slider.max);
  mEditor.Record<ChangeSliderAction>(control, oldPosition, newPosition, slider.value, value,
                                     mEditor.GetLayers().GetSelected(), text, *rewritten);
  return true;
}

bool TPropertyEdit::RecordColor(int control, const std::string& label, int r, int g, int b) {
  const std::string text = mEditor.GetPage().GetText();
  const TColorCall color = FindColorCall(text, label);
  if (Missing(color.call, kColorKind, label)) return false;
  const TRgba old = color.color;
  const auto rewritten = Checked(text, RewriteColor(text, color, TRgba{r, g, b, old.a}), kColorKind, label);
  if (!rewritten) return false;
  mEditor.Record<ChangeColorPickAction>(control, mEditor.GetLayers().GetSelected(), old.r, old.g, old.b, old.a, r, g, b,
                                        old.a, text, *rewritten);
  return true;
}

bool TPropertyEdit::TrackAlpha(const std::string& label, int alpha) {
  const std::string text = mEditor.GetPage().GetText();
  const TColorCall color = FindColorCall(text, label);
  if (Missing(color.call, kColorKind, label)) return false;
  const auto rewritten = Checked(text, RewriteColor(text, color, TRgba{color.color.r, color.color.g, color.color.b, alpha}), kColorKind, label);
  if (!rewritten) return false;
  Preview(*rewritten);
  return true;
}

bool TPropertyEdit::RecordAlpha(int control, const std::string& label, int alpha, int barAlpha) {
  const std::string text = mEditor.GetPage().GetText();
  const TColorCall color = FindColorCall(text, label);
  if (Missing(color.call, kColorKind, label)) return false;
  const auto rewritten = Checked(text, RewriteColor(text, color, TRgba{color.color.r, color.color.g, color.color.b, alpha}), kColorKind, label);
  if (!rewritten) return false;
  mEditor.Record<ChangeAlphaSliderAction>(control, color.color.a, barAlpha, mEditor.GetLayers().GetSelected(), text,
                                          *rewritten);
  return true;
}

bool TPropertyEdit::RecordTexture(int control, const std::string& label, const std::string& oldName,
                                  const std::string& newName) {
  const std::string refused = CheckTextureName(newName);
  if (!refused.empty()) {
    OutputText(refused);
    return false;
  }
  const std::string text = mEditor.GetPage().GetText();
  const TControlCall call = Find(text, kTextureKind, label);
  if (!call.Found()) return false;
  const auto rewritten = Checked(text, RewriteTextureName(text, call, newName), kTextureKind, label);
  if (!rewritten) return false;
  mEditor.Record<ChangeTexturePickAction>(control, mEditor.GetLayers().GetSelected(), oldName, newName, text,
                                          *rewritten);
  return true;
}

bool TPropertyEdit::RecordChoice(int control, const std::string& label, int row) {
  const std::string text = mEditor.GetPage().GetText();
  const TControlCall call = Find(text, kChoiceKind, label);
  if (!call.Found()) return false;
  const std::string valueText = ChoiceValueText(text, call, row);
  if (TrimSpace(valueText).empty()) {
    OutputText("Row " + std::to_string(row) + " of the choice \"" + label +
               "\" has no value text in the script (description = ..., value = ...): nothing was changed.");
    return false;
  }
  const auto rewritten = Checked(text, RewriteChoiceValue(text, call, valueText), kChoiceKind, label);
  if (!rewritten) return false;
  const int oldRow = FindChoiceRow(text, call, ChoiceCurrentValue(text, call));
  mEditor.Record<ChangeChoicePickAction>(control, mEditor.GetLayers().GetSelected(), oldRow, row, text, *rewritten);
  return true;
}

bool TPropertyEdit::FindCallRange(const TControlKind& kind, const std::string& label, size_t* from, size_t* to) {
  const TControlCall call = Find(mEditor.GetPage().GetText(), kind, label);
  if (!call.Found()) return false;
  *from = call.start;
  *to = call.end;
  return true;
}
