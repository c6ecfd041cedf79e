#include "controlcall.h"

#include "lua/core/lua.h"
#include "lua/lib/lauxlib.h"
#include "scriptliteral.h"
#include "scriptpage.h"

const TControlKind kSliderKind{"slider", "GUI_Slider(", 22050, 22100};
const TControlKind kTextureKind{"texture", "GUI_PickTexture(", 22101, 22150};
const TControlKind kChoiceKind{"choice", "GUI_Select(", 22151, 22200};
const TControlKind kColorKind{"colour", "GUI_ColorPick(", 22201, 22250};
const TControlKind kDocKind{"documentation", "GUI_Doc(", 22251, 22300};
const TControlKind kGraphKind{"graph", "GUI_Graph(", 22301, 22350};

namespace {

bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool IsOpen(char c) { return c == '(' || c == '{' || c == '['; }
bool IsClose(char c) { return c == ')' || c == '}' || c == ']'; }
char CloserOf(char open) { return open == '(' ? ')' : open == '{' ? '}' : ']'; }

// The end of the long bracket "[[" ... "]]" whose "[[" starts at `at`: such brackets nest,
// an inner "[[" needing its own "]]".
size_t SkipLongBracket(std::string_view text, size_t at) {
  int depth = 0;
  for (size_t i = at + 2; i < text.size(); ++i) {
    if (text[i] == '[' && i + 1 < text.size() && text[i + 1] == '[') {
      ++depth;
      ++i;
    } else if (text[i] == ']' && i + 1 < text.size() && text[i + 1] == ']') {
      if (depth-- == 0) return i + 2;
      ++i;
    }
  }
  return text.size();
}

}  // namespace

bool IsScriptNameChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

size_t SkipCommentOrString(std::string_view text, size_t at) {
  if (at >= text.size()) return at;
  const char c = text[at];
  if (c == '#' && at == 0) {  // the loader skips a first line starting with "#"
    const size_t line = text.find('\n');
    return line == std::string_view::npos ? text.size() : line;
  }
  if (c == '-' && at + 1 < text.size() && text[at + 1] == '-') {
    if (text.substr(at + 2, 2) == "[[") return SkipLongBracket(text, at + 2);
    const size_t line = text.find('\n', at);
    return line == std::string_view::npos ? text.size() : line;
  }
  if (c == '[' && at + 1 < text.size() && text[at + 1] == '[') return SkipLongBracket(text, at);
  if (c == '"' || c == '\'') {
    for (size_t i = at + 1; i < text.size(); ++i) {
      if (text[i] == '\\') {
        ++i;  // an escaped character, a line break included
      } else if (text[i] == c) {
        return i + 1;
      } else if (text[i] == '\n') {
        return i;  // unfinished: the lexer stops there
      }
    }
    return text.size();
  }
  return at;
}

size_t SkipTrivia(std::string_view text, size_t at, size_t end) {
  while (at < end) {
    if (IsSpace(text[at])) {
      ++at;
      continue;
    }
    if (text[at] != '-') return at;  // only comments are trivia, not strings
    const size_t skipped = SkipCommentOrString(text, at);
    if (skipped == at) return at;
    at = skipped;
  }
  return end;
}

std::string_view TTextSpan::CodeOf(std::string_view text) const {
  const size_t from = SkipTrivia(text, begin, end);
  return text.substr(from, end - from);
}

namespace {

// Calls visit(position) for each byte of [from, to) outside comments and strings until
// it returns false; the position where it did, npos when it never did.
template <class Visit>
size_t ForEachCodeByte(std::string_view text, size_t from, size_t to, Visit visit) {
  for (size_t i = from; i < to;) {
    const size_t skipped = SkipCommentOrString(text, i);
    if (skipped != i) {
      i = skipped;
      continue;
    }
    if (!visit(i)) return i;
    ++i;
  }
  return std::string_view::npos;
}

}  // namespace

size_t MatchingClose(std::string_view text, size_t open) {
  if (open >= text.size() || !IsOpen(text[open])) return std::string_view::npos;
  std::string opened(1, text[open]);
  bool closed = false;
  const size_t at = ForEachCodeByte(text, open + 1, text.size(), [&](size_t i) {
    const char c = text[i];
    if (IsOpen(c)) {
      opened += c;
    } else if (IsClose(c)) {
      if (c != CloserOf(opened.back())) return false;  // another kind closes it: unbalanced
      opened.pop_back();
      closed = opened.empty();
      return !closed;
    }
    return true;
  });
  return closed ? at : std::string_view::npos;
}

std::vector<TTextSpan> SplitTopLevel(std::string_view text, size_t from, size_t to, bool semicolons) {
  std::vector<TTextSpan> pieces;
  if (from >= to) return pieces;
  int depth = 0;
  size_t begin = from;
  ForEachCodeByte(text, from, to, [&](size_t i) {
    const char c = text[i];
    if (IsOpen(c)) {
      ++depth;
    } else if (IsClose(c)) {
      --depth;
    } else if (depth == 0 && (c == ',' || (semicolons && c == ';'))) {
      pieces.push_back({begin, i});
      begin = i + 1;
    }
    return true;
  });
  pieces.push_back({begin, to});
  return pieces;
}

TControlCall FindControlCall(std::string_view text, const TControlKind& kind, std::string_view label, size_t from) {
  TControlCall call;
  if (label.empty()) return call;
  // The call's name without its "(", which must follow it directly.
  const std::string_view name = std::string_view(kind.callName).substr(0, kind.CallNameLength() - 1);
  // A label with a quote or a backslash stands escaped in a quoted literal.
  const std::string escaped = EscapedForQuotes(label);
  // What came before a word: a "." or ":" makes it a field of something else, the word
  // "function" makes it the name of a function being defined.
  std::string_view previousWord;
  char previous = 0;
  for (size_t i = from; i < text.size();) {
    const size_t skipped = SkipCommentOrString(text, i);
    if (skipped != i) {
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
      size_t l = text.find(label, open + 1), length = label.size();
      if (escaped != label) {
        const size_t e = text.find(escaped, open + 1);
        if (e < l) l = e, length = escaped.size();
      }
      // No later call can hold the label once it is not in the rest of the text.
      if (l == std::string_view::npos) return call;
      const size_t close = MatchingClose(text, open);
      if (close != std::string_view::npos && l + length <= close) {
        call.start = i;
        call.label = l;
        call.labelEnd = l + length;
        call.end = close;
        return call;
      }
    }
    previousWord = word;
    previous = 0;
    i = wordEnd;
  }
  return call;
}

TControlCall FindNthControlCall(std::string_view text, const TControlKind& kind, const TCallRef& ref) {
  TControlCall found;
  size_t from = 0;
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
    if (!label.empty() && earlier.find(label) != std::string::npos) ++n;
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
  const bool compiles = luaL_loadbuffer(L, text.data(), text.size(), "=script") == 0;
  lua_close(L);
  return compiles;
}

std::optional<std::string> CheckRewrite(std::string_view old, std::optional<std::string> rewritten) {
  if (rewritten && !ScriptCompiles(*rewritten) && ScriptCompiles(old)) return std::nullopt;
  return rewritten;
}
