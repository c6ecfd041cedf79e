// The GUI_* calls of an effect script as the Properties page reads and rewrites them.
// A control keeps only its label; every edit looks its call up again in the current
// script text with plain, case-sensitive substring searches (no parsing of the script
// language), so the literal arguments of the call stay the one stored value.
#pragma once

#include <optional>
#include <string>
#include <string_view>

// One kind of property control: the call that builds it and the window ids its
// controls take, one per control, from first upward.
struct TControlKind {
  const char* name;      // for messages: "slider"
  const char* callName;  // with its opening parenthesis: "GUI_Slider("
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

// Where a control's call stands in the text: its name, its label and its closing ");".
struct TControlCall {
  static constexpr size_t npos = std::string::npos;
  size_t start = npos;  // the call name
  size_t label = npos;  // the label's first occurrence after the call name
  size_t end = npos;    // the first ");" after the call name

  bool Found() const { return start != npos; }
  // Just after the call name's opening parenthesis.
  size_t ArgumentsStart(const TControlKind& kind) const { return start + kind.CallNameLength(); }
};

// The first call of the kind whose text, from its name to its first ");", holds the
// label as a substring. Not found (Found() false) when no call holds it; an empty label
// is never found.
TControlCall FindControlCall(std::string_view text, const TControlKind& kind, std::string_view label);

// The end of the call's first argument: the first "," after the call name, when it
// comes before the call's ");"; npos otherwise.
size_t FirstArgumentEnd(std::string_view text, const TControlCall& call);

// text with [from, to) replaced by with.
std::string ReplaceSpan(std::string_view text, size_t from, size_t to, std::string_view with);
// text with the call's first argument (after the call name, up to its comma) replaced by
// with; nullopt when the call has no comma before its ");".
std::optional<std::string> RewriteFirstArgument(std::string_view text, const TControlCall& call,
                                                const TControlKind& kind, std::string_view with);

// The one Output pane line for a control whose call is not in the script.
std::string MissingCallMessage(const TControlKind& kind, std::string_view label);
// The one Output pane line for a call that cannot be rewritten (its arguments are not
// where the control expects them).
std::string MalformedCallMessage(const TControlKind& kind, std::string_view label);

// White space cut from both ends.
std::string_view TrimSpace(std::string_view text);
