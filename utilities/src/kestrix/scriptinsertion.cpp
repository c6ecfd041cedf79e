#include "scriptinsertion.h"

#include "actions.h"
#include "editor.h"
#include "scriptliteral.h"

std::string InsertionBaseText(TEditor& editor) {
  const TLayerList& layers = editor.GetLayers();
  const int selected = layers.GetSelected();
  return selected >= 0 ? layers.Get(selected).text : editor.GetPage().GetText();
}

size_t CallInsertionPoint(std::string_view text) {
  if (text.empty() || text[0] != '#') return 0;
  const size_t line = text.find('\n');
  return line == std::string_view::npos ? text.size() : line + 1;
}

namespace {

// The call as it goes in at `at`: after a "#" line without a line break, on a line of its own.
std::string CallAt(std::string_view text, size_t at, const std::string& call) {
  return at > 0 && text[at - 1] != '\n' ? "\n" + call : call;
}

}  // namespace

std::string TextWithControlCall(const std::string& text, int selectionStart, int selectionEnd,
                                const std::string& variable, const std::string& call) {
  std::string out = text;
  if (!variable.empty() && selectionStart >= 0 && selectionEnd > selectionStart && size_t(selectionEnd) <= text.size())
    out = ReplaceSpan(text, size_t(selectionStart), size_t(selectionEnd), variable);
  const size_t at = CallInsertionPoint(out);
  return out.insert(at, CallAt(out, at, call));
}

std::string CheckControlInsertion(const std::string& text, int selectionStart, int selectionEnd,
                                  const std::string& variable, const std::string& call, const TControlKind& kind,
                                  const std::string& label) {
  if (!label.empty() && FindControlCall(text, kind, QuotedLiteral(label)).Found())
    return "The label \"" + label + "\" is already used by a " + kind.callName +
           "...) call in the script: each control finds its call by its label. Try another.";
  if (ScriptCompiles(text) && !ScriptCompiles(TextWithControlCall(text, selectionStart, selectionEnd, variable, call)))
    return "The script would no longer compile with this call: check the fields, and that the selected text is "
           "a whole value the variable can stand for.";
  return "";
}

void InsertControlCall(TEditor& editor, int selectionStart, int selectionEnd, const std::string& variable,
                       const std::string& call) {
  // The edits are recorded here rather than from the page's change notifications: their
  // undo and redo add or take away a control, so they run the layer again.
  TRecordingPause pause(editor);
  const int layer = editor.GetLayers().GetSelected();
  constexpr TTextEditRefresh kRerun = TTextEditRefresh::kRerunLayer;
  if (!variable.empty() && selectionEnd > selectionStart) {
    editor.Record<RemoveScriptTextAction>(layer, selectionStart, selectionEnd - selectionStart, kRerun);
    editor.Record<AddScriptTextAction>(layer, selectionStart, variable, kRerun);
  }
  if (!call.empty()) {
    const std::string text = editor.GetPage().GetText();
    const size_t at = CallInsertionPoint(text);
    editor.Record<AddScriptTextAction>(layer, int(at), CallAt(text, at, call), kRerun);
  }
  TLayerList& layers = editor.GetLayers();
  if (layer >= 0) layers.Get(layer).text = editor.GetPage().GetText();
}
