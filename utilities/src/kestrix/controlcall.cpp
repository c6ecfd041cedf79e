/*
 * Finds a control's call in the script text by kind and label, and replaces parts of it by byte
 * offset. FindControlCall scans the text once and returns a TControlCall; FindNthControlCall
 * repeats that scan to tell equal labels apart. CallArguments and RewriteFirstArgument then work
 * from the offsets found, ReplaceSpan builds the new text, and CheckRewrite compares how the old
 * and new texts compile. Nothing is kept between calls, so a TControlCall fits only the very text
 * it was found in and must be looked up again after an edit.
 */
#include "controlcall.h"

#include "lua/core/lua.h"
#include "lua/lib/lauxlib.h"
#include "scriptliteral.h"
#include "scriptpage.h"

// Where the label stands: GUI_Slider(value, label, min, max), GUI_PickTexture(name, label),
// GUI_Select(value, label, items), GUI_ColorPick(r, g, b, a, label), GUI_Doc(text, label),
// GUI_Graph(values, min, max, keys, label).
const TControlKind kSliderKind{"slider", "GUI_Slider(", 1, 22050, 22100};
// The id ranges include both ends and do not overlap, so an id belongs to at most one kind. Id
// 22103 is the texture control with index 2.
const TControlKind kTextureKind{"texture", "GUI_PickTexture(", 1, 22101, 22150};
const TControlKind kChoiceKind{"choice", "GUI_Select(", 1, 22151, 22200};
const TControlKind kColorKind{"colour", "GUI_ColorPick(", 4, 22201, 22250};
const TControlKind kDocKind{"documentation", "GUI_Doc(", 1, 22251, 22300};
const TControlKind kGraphKind{"graph", "GUI_Graph(", 4, 22301, 22350};

namespace {

bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The string literal that the argument is, comments and white space around it aside,
// when its value as the control receives it (up to a NUL) is the label.
bool IsLabelLiteral(std::string_view text, const TTextSpan& argument, std::string_view label, TTextSpan* literal) {
  const size_t at = SkipTrivia(text, argument.begin, argument.end);
  const size_t end = StringLiteralEnd(text, at);
  // The literal must fill the whole argument: "Size" .. n begins with one, but what follows it is
  // not trivia, so the argument is refused.
  if (end == std::string_view::npos || end > argument.end || SkipTrivia(text, end, argument.end) != argument.end)
    return false;
  const std::optional<std::string> value = ReadStringLiteral(text.substr(at, end - at));
  if (!value || std::string_view(*value).substr(0, value->find('\0')) != label) return false;
  *literal = {at, end};
  return true;
}

}  // namespace

TControlCall FindControlCall(std::string_view text, const TControlKind& kind, std::string_view label, size_t from) {
  TControlCall call;
  if (label.empty()) return call;
  // The call's name without its "(", which must follow it directly.
  const std::string_view name = std::string_view(kind.callName).substr(0, kind.CallNameLength() - 1);
  // What came before a word: a "." or ":" makes it a field of something else, the word
  // "function" makes it the name of a function being defined.
  std::string_view previousWord;
  // The last character that counts before the current position: 0 at the start or after a word, a
  // quote after a string, '~' after a run of dots.
  char previous = 0;
  for (size_t i = from; i < text.size();) {
    const size_t skipped = SkipCommentOrString(text, i);
    if (skipped != i) {
      // A comment leaves both memories as they were, so a name after "t. --[[x]]" still counts as
      // a field. A string replaces them.
      previous = text[i] == '-' ? previous : '"';
      if (text[i] != '-') previousWord = {};
      i = skipped;
      continue;
    }
    const char c = text[i];
    if (IsSpace(c)) {
      ++i;
      continue;
    }
    if (!IsScriptNameChar(c)) {
      previousWord = {};
      // Two dots join values, so the call in "a"..GUI_Slider( must still be found, though a dot
      // stands right before it.
      if (c == '.' && i + 1 < text.size() && text[i + 1] == '.') {
        while (i < text.size() && text[i] == '.') ++i;  // "..", "...": not a field
        previous = '~';
        continue;
      }
      previous = c;
      ++i;
      continue;
    }
    size_t wordEnd = i;
    while (wordEnd < text.size() && IsScriptNameChar(text[wordEnd])) ++wordEnd;
    const std::string_view word = text.substr(i, wordEnd - i);
    const bool isCall = word == name && wordEnd < text.size() && text[wordEnd] == '(' && previous != '.' &&
                        previous != ':' && previousWord != "function";
    if (isCall) {
      const size_t open = wordEnd;
      const size_t close = MatchingClose(text, open);
      const std::vector<TTextSpan> arguments =
          close == std::string_view::npos ? std::vector<TTextSpan>() : SplitTopLevel(text, open + 1, close);
      TTextSpan literal;
      // An unclosed call has an empty argument list, so the size test refuses it before the index
      // is used.
      if (arguments.size() > kind.labelArgument && IsLabelLiteral(text, arguments[kind.labelArgument], label, &literal)) {
        call.start = i;
        call.label = literal.begin;
        call.labelEnd = literal.end;
        call.end = close;
        return call;
      }
    }
    previousWord = word;
    previous = 0;
    // Goes on right after the name, not after the closing parenthesis, so that calls nested in the
    // arguments are looked at too.
    i = wordEnd;
  }
  return call;
}

TControlCall FindNthControlCall(std::string_view text, const TControlKind& kind, const TCallRef& ref) {
  TControlCall found;
  size_t from = 0;
  // With occurrence 2 and only two such calls, the third search fails and the second call stays in
  // found.
  for (int n = 0; n <= ref.occurrence; ++n) {
    const TControlCall call = FindControlCall(text, kind, ref.label, from);
    if (!call.Found()) break;
    found = call;
    // Just inside its parentheses: code, and a call nested in its arguments is next.
    from = call.ArgumentsStart(kind);
  }
  return found;
}

int CallOccurrence(const std::vector<std::string>& earlierLabels, std::string_view label) {
  int n = 0;
  for (const std::string& earlier : earlierLabels)
    if (!label.empty() && earlier == label) ++n;
  return n;
}

std::vector<TTextSpan> CallArguments(std::string_view text, const TControlCall& call, const TControlKind& kind) {
  if (!call.Found()) return {};
  return SplitTopLevel(text, call.ArgumentsStart(kind), call.end);
}

size_t FirstArgumentEnd(std::string_view text, const TControlCall& call, const TControlKind& kind) {
  const std::vector<TTextSpan> arguments = CallArguments(text, call, kind);
  return arguments.size() >= 2 ? arguments[0].end : std::string::npos;
}

std::optional<std::string> RewriteFirstArgument(std::string_view text, const TControlCall& call,
                                                const TControlKind& kind, std::string_view with) {
  const size_t comma = FirstArgumentEnd(text, call, kind);
  if (comma == std::string::npos) return std::nullopt;
  return ReplaceSpan(text, call.ArgumentsStart(kind), comma, with);
}

std::string ReplaceSpan(std::string_view text, size_t from, size_t to, std::string_view with) {
  std::string out;
  // Needs from <= to <= text.size(): the subtraction is unsigned, and substr throws past the end.
  // The size is only an estimate, since converted line breaks can change the length.
  out.reserve(text.size() - (to - from) + with.size());
  out.append(text.substr(0, from));
  out.append(WithLineEnds(with, LineEndOf(text)));
  out.append(text.substr(to));
  return out;
}

std::string MissingCallMessage(const TControlKind& kind, std::string_view label) {
  return "The " + std::string(kind.name) + " \"" + std::string(label) + "\" has no " + kind.callName +
         "...); call with that label in the script: nothing was changed.";
}

std::string MalformedCallMessage(const TControlKind& kind, std::string_view label) {
  return "The " + std::string(kind.callName) + "...); call of the " + kind.name + " \"" + std::string(label) +
         "\" does not have the arguments the control writes: nothing was changed.";
}

std::string_view TrimSpace(std::string_view text) {
  size_t from = 0, to = text.size();
  while (from < to && IsSpace(text[from])) ++from;
  while (to > from && IsSpace(text[to - 1])) --to;
  return text.substr(from, to - from);
}

bool ScriptCompiles(std::string_view text) {
  lua_State* L = lua_open();
  if (!L) return false;
  // Loading only compiles the chunk; none of the script runs.
  const bool compiles = luaL_loadbuffer(L, text.data(), text.size(), "=script") == 0;
  lua_close(L);
  return compiles;
}

std::optional<std::string> CheckRewrite(std::string_view old, std::optional<std::string> rewritten) {
  // The old text is compiled only when the new one fails. A script that was already broken can
  // therefore still be edited.
  if (rewritten && !ScriptCompiles(*rewritten) && ScriptCompiles(old)) return std::nullopt;
  return rewritten;
}
