/*
 * Turns a moved or typed property control into a new script text. A change reads the page's text
 * afresh, finds the control's call in it, rewrites that call in a copy and checks the copy before
 * using it. Tracking then runs the copy in the preview and leaves the page alone, so the old
 * values can still be read from the page when the drag ends. Recording also asks whether the layer
 * takes the new size, then hands both texts to an undoable action. No call position is kept
 * between methods, since an edit of the page would make it stale.
 */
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
bool Missing(const TControlCall& call, const TControlKind& kind, const TCallRef& ref) {
  if (!call.Found()) OutputText(MissingCallMessage(kind, ref.label));
  return !call.Found();
}

// The same for a slider, also when its call's numbers cannot be mapped onto the bar.
bool Unusable(const TSliderCall& slider, const TCallRef& ref) {
  // The missing call is tested first, so one failure writes one line, not two. Callers use min,
  // max and value only after this has answered false.
  if (Missing(slider.call, kSliderKind, ref)) return true;
  if (!slider.problem.empty()) OutputText(slider.problem);
  return !slider.problem.empty();
}

// The rewritten text; nothing, with one line in the Output pane, when the call could not
// be rewritten or the rewrite would stop a script that compiled from compiling.
std::optional<std::string> Checked(const std::string& old, std::optional<std::string> rewritten,
                                   const TControlKind& kind, const TCallRef& ref) {
  // The old text goes along because the check compares the two: a script that did not compile
  // before may still be edited.
  rewritten = CheckRewrite(old, std::move(rewritten));
  if (!rewritten) OutputText(MalformedCallMessage(kind, ref.label));
  return rewritten;
}

}  // namespace

// The call comes back even when it was not found, with the line already written; callers test
// Found() before using its positions.
TControlCall TPropertyEdit::Find(const std::string& text, const TControlKind& kind, const TCallRef& ref) {
  TControlCall call = FindNthControlCall(text, kind, ref);
  Missing(call, kind, ref.label);
  return call;
}

void TPropertyEdit::Preview(const std::string& text) {
  // The pause lasts until the run returns, so a drag's many runs leave nothing in the history.
  TRecordingPause pause(mEditor);
  mEditor.GetPreview().RunScript(mEditor.GetLayers().GetSelected(), text, false);
}

bool TPropertyEdit::Fits(const std::string& text) {
  TLayerList& layers = mEditor.GetLayers();
  // An empty answer from RefuseTextChange means the layer takes the text.
  if (!layers.RefuseTextChange(layers.GetSelected(), text.size())) return true;
  // A drag may have run the refused value: the preview goes back to the text.
  mEditor.RequestRerun();
  return false;
}

bool TPropertyEdit::TrackSlider(const TCallRef& ref, int position, float* value, int* snap) {
  const std::string text = mEditor.GetPage().GetText();
  const TSliderCall slider = FindSliderCall(text, ref);
  if (Unusable(slider, ref)) return false;
  *value = SliderValue(position, slider.min, slider.max);
  // The value is already set here, so the caller may see it changed even when the rewrite is
  // refused.
  const auto rewritten = Checked(text, RewriteSliderValue(text, slider.call, *value), kSliderKind, ref.label);
  if (!rewritten) return false;
  // -1 tells the caller that there is no position to snap to; the script gets the unsnapped value
  // either way.
  if (!SliderZeroSnap(*value, slider.min, slider.max, snap)) *snap = -1;
  Preview(*rewritten);
  return true;
}

bool TPropertyEdit::FinishSlider(int control, const TCallRef& ref, int position) {
  const TSliderCall slider = FindSliderCall(mEditor.GetPage().GetText(), ref);
  if (Unusable(slider, ref)) return false;
  // The range read here only turns the position into a value; RecordSlider finds the call again
  // for the rewrite.
  return RecordSlider(control, ref, SliderValue(position, slider.min, slider.max), position);
}

bool TPropertyEdit::ReadTypedSlider(const TCallRef& ref, const std::string& typed, float* value, int* position) {
  *position = -1;
  const TSliderCall slider = FindSliderCall(mEditor.GetPage().GetText(), ref);
  // On this return the value is left untouched and the position stays -1, which tells a lost call
  // from text that is no number.
  if (Unusable(slider, ref)) return false;
  const std::optional<double> number = ReadTypedNumber(typed);
  if (!number) {
    OutputText("\"" + typed + "\" is not a number: the slider \"" + ref.label + "\" keeps its value.");
    *value = slider.value;
    *position = SliderPosition(slider.value, slider.min, slider.max);
    return false;
  }
  *value = ToFloat(*number);
  *position = SliderTypedPosition(*value, slider.min, slider.max);
  return true;
}

bool TPropertyEdit::RecordSlider(int control, const TCallRef& ref, float value, int newPosition) {
  const std::string text = mEditor.GetPage().GetText();
  const TSliderCall slider = FindSliderCall(text, ref);
  if (Unusable(slider, ref)) return false;
  const auto rewritten = Checked(text, RewriteSliderValue(text, slider.call, value), kSliderKind, ref.label);
  // The size is asked only of a rewrite that passed its check, and before the action exists, so a
  // refusal leaves no history entry.
  if (!rewritten || !Fits(*rewritten)) return false;
  // The old thumb position follows from the old value: a drag's first tracked position
  // is already off it, and a change without a drag has none.
  const int oldPosition = SliderPosition(slider.value, slider.min, slider.max);
  mEditor.Record<ChangeSliderAction>(control, oldPosition, newPosition, slider.value, value,
                                     mEditor.GetLayers().GetSelected(), text, *rewritten);
  return true;
}

bool TPropertyEdit::RecordColor(int control, const TCallRef& ref, int r, int g, int b) {
  const std::string text = mEditor.GetPage().GetText();
  const TColorCall color = FindColorCall(text, ref);
  if (Missing(color.call, kColorKind, ref.label)) return false;
  const TRgba old = color.color;
  // The call's own alpha is written back: choosing 0, 255, 0 for a call with 255, 0, 0, 128 gives
  // 0, 255, 0, 128, and the action gets 128 as both old and new alpha.
  const auto rewritten = Checked(text, RewriteColor(text, color, TRgba{r, g, b, old.a}), kColorKind, ref.label);
  if (!rewritten || !Fits(*rewritten)) return false;
  mEditor.Record<ChangeColorPickAction>(control, mEditor.GetLayers().GetSelected(), old.r, old.g, old.b, old.a, r, g, b,
                                        old.a, text, *rewritten);
  return true;
}

bool TPropertyEdit::TrackAlpha(const TCallRef& ref, int alpha) {
  const std::string text = mEditor.GetPage().GetText();
  const TColorCall color = FindColorCall(text, ref);
  if (Missing(color.call, kColorKind, ref.label)) return false;
  const auto rewritten = Checked(text, RewriteColor(text, color, TRgba{color.color.r, color.color.g, color.color.b, alpha}), kColorKind, ref.label);
  if (!rewritten) return false;
  // No size check here: a text too long for the layer may run during the drag, and Fits asks for a
  // rerun when recording refuses it.
  Preview(*rewritten);
  return true;
}

bool TPropertyEdit::RecordAlpha(int control, const TCallRef& ref, int alpha, int barAlpha) {
  const std::string text = mEditor.GetPage().GetText();
  const TColorCall color = FindColorCall(text, ref);
  if (Missing(color.call, kColorKind, ref.label)) return false;
  const auto rewritten = Checked(text, RewriteColor(text, color, TRgba{color.color.r, color.color.g, color.color.b, alpha}), kColorKind, ref.label);
  if (!rewritten || !Fits(*rewritten)) return false;
  // The script gets alpha while the action gets barAlpha as the control's new state, so the two
  // may differ.
  mEditor.Record<ChangeAlphaSliderAction>(control, color.color.a, barAlpha, mEditor.GetLayers().GetSelected(), text,
                                          *rewritten);
  return true;
}

bool TPropertyEdit::RecordTexture(int control, const TCallRef& ref, const std::string& oldName,
                                  const std::string& newName) {
  // The name is checked before the script is searched, so a bad name gives its own reason even
  // when the call is gone.
  const std::string refused = CheckTextureName(newName);
  if (!refused.empty()) {
    OutputText(refused);
    return false;
  }
  const std::string text = mEditor.GetPage().GetText();
  const TControlCall call = Find(text, kTextureKind, ref);
  if (!call.Found()) return false;
  const auto rewritten = Checked(text, RewriteTextureName(text, call, newName), kTextureKind, ref.label);
  if (!rewritten || !Fits(*rewritten)) return false;
  // The old name is the caller's, not read from the call; the old text is what holds the call's
  // former argument.
  mEditor.Record<ChangeTexturePickAction>(control, mEditor.GetLayers().GetSelected(), oldName, newName, text,
                                          *rewritten);
  return true;
}

bool TPropertyEdit::RecordChoice(int control, const TCallRef& ref, int row) {
  const std::string text = mEditor.GetPage().GetText();
  const TControlCall call = Find(text, kChoiceKind, ref);
  if (!call.Found()) return false;
  const std::string valueText = ChoiceValueText(text, call, row);
  // A blank value text would leave the call without its argument, so the row is refused before any
  // rewrite.
  if (TrimSpace(valueText).empty()) {
    OutputText("Row " + std::to_string(row) + " of the choice \"" + ref.label +
               "\" has no value text in the script (description = ..., value = ...): nothing was changed.");
    return false;
  }
  const auto rewritten = Checked(text, RewriteChoiceValue(text, call, valueText), kChoiceKind, ref.label);
  if (!rewritten || !Fits(*rewritten)) return false;
  // The old row is looked up in the unchanged text, by the value the call holds now.
  const int oldRow = FindChoiceRow(text, call, ChoiceCurrentValue(text, call));
  mEditor.Record<ChangeChoicePickAction>(control, mEditor.GetLayers().GetSelected(), oldRow, row, text, *rewritten);
  return true;
}

bool TPropertyEdit::FindCallRange(const TControlKind& kind, const TCallRef& ref, size_t* from, size_t* to) {
  const TControlCall call = Find(mEditor.GetPage().GetText(), kind, ref);
  // Both offsets are written only on success and fit the page's text as it is now; after an edit
  // they must be asked for again.
  if (!call.Found()) return false;
  *from = call.start;
  *to = call.end;
  return true;
}
