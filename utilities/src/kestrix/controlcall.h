// The GUI_* calls of an effect script as the Properties page reads and rewrites them.
// A control keeps only its label; every edit looks its call up again in the current
// script text, so the literal arguments of the call stay the one stored value. The text
// is not parsed, only read as the script language's lexer reads it (scriptlexer.h).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "scriptlexer.h"

// One kind of property control: the call that builds it, which of its arguments is the
// label, and the window ids its controls take, one per control, from first upward.
struct TControlKind {
  const char* name;      // for messages: "slider"
  const char* callName;  // with its opening parenthesis: "GUI_Slider("
  size_t labelArgument;  // from 0: GUI_Slider(value, label, ...) has 1
  int firstId;
  int lastId;

  bool Owns(int id) const { return id >= firstId && id <= lastId; }
  int IndexOf(int id) const { return id - firstId; }
  size_t CallNameLength() const { return std::char_traits<char>::length(callName); }
};

extern const TControlKind kSliderKind;   // 22050 to 22100
extern const TControlKind kTextureKind;  // 22101 to 22150
extern const TControlKind kChoiceKind;   // 22151 to 22200
extern const TControlKind kColorKind;    // 22201 to 22250
extern const TControlKind kDocKind;      // 22251 to 22300
extern const TControlKind kGraphKind;    // 22301 to 22350

// Where a control's call stands in the text: its name, its label and its closing ")".
struct TControlCall {
  static constexpr size_t npos = std::string::npos;
  size_t start = npos;  // the call name
  size_t label = npos;  // the label argument's string literal
  size_t labelEnd = npos;
  size_t end = npos;    // the ")" that closes the call

  bool Found() const { return start != npos; }
  // Just after the call name's opening parenthesis.
  size_t ArgumentsStart(const TControlKind& kind) const { return start + kind.CallNameLength(); }
};

// The first call of the kind whose label argument is a string literal that, read as the
// lexer reads it (escapes, long brackets), equals the label: text inside other arguments
// never matches, nor does a label that merely holds the control's. The binding hands a
// control its label as a C string, so the literal's value counts up to its first NUL.
// Only calls in code count: not those in comments or strings, nor a name that merely ends
// with the call's name, nor a field of a table or a function being defined. Not found
// (Found() false) when no call has the label; an empty label is never found, and a call
// whose parentheses do not close has none. The search starts at `from`, which must not
// lie inside a comment or a string.
TControlCall FindControlCall(std::string_view text, const TControlKind& kind, std::string_view label, size_t from = 0);

// Which call a control edits: its label, and how many controls of its kind with this
// very label were built before it. As many calls with the label stand before its own in
// the text, so two controls with one label edit a call each.
struct TCallRef {
  TCallRef(std::string label = "", int occurrence = 0) : label(std::move(label)), occurrence(occurrence) {}
  TCallRef(const char* label) : TCallRef(std::string(label)) {}
  std::string label;
  int occurrence;
};
// The occurrence-th call (from 0) with the label; the last one when the text holds
// fewer (one call run several times builds several controls).
TControlCall FindNthControlCall(std::string_view text, const TControlKind& kind, const TCallRef& ref);
// The occurrence that a control with this label gets after controls with these labels.
int CallOccurrence(const std::vector<std::string>& earlierLabels, std::string_view label);

// The call's arguments, split at the commas outside brackets, comments and strings.
std::vector<TTextSpan> CallArguments(std::string_view text, const TControlCall& call, const TControlKind& kind);

// The end of the call's first argument: its comma outside brackets, comments and
// strings; npos when the call has a single argument or none.
size_t FirstArgumentEnd(std::string_view text, const TControlCall& call, const TControlKind& kind);

// text with [from, to) replaced by with, whose line breaks become the text's own.
std::string ReplaceSpan(std::string_view text, size_t from, size_t to, std::string_view with);
// text with the call's first argument (after the call's "(", up to its comma) replaced
// by with; nullopt when the call has no second argument.
std::optional<std::string> RewriteFirstArgument(std::string_view text, const TControlCall& call,
                                                const TControlKind& kind, std::string_view with);

// The one Output pane line for a control whose call is not in the script.
std::string MissingCallMessage(const TControlKind& kind, std::string_view label);
// The one Output pane line for a call that cannot be rewritten (its arguments are not
// where the control expects them).
std::string MalformedCallMessage(const TControlKind& kind, std::string_view label);

// White space cut from both ends.
std::string_view TrimSpace(std::string_view text);

// True when the script text compiles with the engine's compiler. A rewrite of a script
// that compiled must give one that still does: CheckRewrite is the last guard of every
// edit.
bool ScriptCompiles(std::string_view text);
// rewritten, unless the old text compiled and the rewritten one does not.
std::optional<std::string> CheckRewrite(std::string_view old, std::optional<std::string> rewritten);
