// What a finished or dragged property control does to the selected layer's script: the
// control's call is looked up by its label (and which of the calls with that label is its
// own, TCallRef) in the Script page's text, its literal
// arguments are rewritten, and the new text either runs at once in the preview (while
// a thumb is dragged; nothing recorded) or becomes an undoable action. A control whose
// call is not in the text changes nothing and writes one line to the Output pane.
#pragma once

#include <string>

#include "controlcall.h"

class TEditor;

class TPropertyEdit {
 public:
  explicit TPropertyEdit(TEditor& editor) : mEditor(editor) {}

  // --- slider ---
  // While the thumb is dragged: the value at the thumb position runs in the preview.
  // *snap becomes the position of 0 when the value is within 2 % of the range of it
  // (the value itself stays).
  bool TrackSlider(const TCallRef& ref, int position, float* value, int* snap);
  // The thumb was let go (or moved without a drag): "Change slider" to its value.
  bool FinishSlider(int control, const TCallRef& ref, int position);
  // A value typed into the slider's field: the value and the thumb position it asks for.
  // Text that is not a number is refused with one line in the Output pane; the call's own
  // value and position are given back then (position -1 when the call is gone).
  bool ReadTypedSlider(const TCallRef& ref, const std::string& typed, float* value, int* position);
  // Records "Change slider" to the value, the thumb standing at newPosition.
  bool RecordSlider(int control, const TCallRef& ref, float value, int newPosition);

  // --- colour and alpha ---
  // "Change color picker": red, green and blue chosen, the call's alpha kept.
  bool RecordColor(int control, const TCallRef& ref, int r, int g, int b);
  // While the alpha thumb is dragged: the preview runs the call with that alpha.
  bool TrackAlpha(const TCallRef& ref, int alpha);
  // "Change alpha slider": alpha written into the call, barAlpha shown by the control.
  bool RecordAlpha(int control, const TCallRef& ref, int alpha, int barAlpha);

  // --- texture ---
  // "Change texture picker"; a name that cannot stand in a quoted string is refused.
  bool RecordTexture(int control, const TCallRef& ref, const std::string& oldName, const std::string& newName);

  // --- choice ---
  // "Change texture picker" (the history's name for it) with row's value text.
  bool RecordChoice(int control, const TCallRef& ref, int row);

  // The control's call in the Script page's text: from its name up to its ");".
  bool FindCallRange(const TControlKind& kind, const TCallRef& ref, size_t* from, size_t* to);

 private:
  TControlCall Find(const std::string& text, const TControlKind& kind, const TCallRef& ref);
  // Runs the text in the preview as the selected layer's script, recording off.
  void Preview(const std::string& text);
  // Whether the selected layer may take the rewritten text (it is refused otherwise,
  // with the reason: TLayerList::RefuseTextChange).
  bool Fits(const std::string& text);

  TEditor& mEditor;
};
