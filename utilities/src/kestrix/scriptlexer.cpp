#include "scriptlexer.h"

#include <algorithm>

namespace {

bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool IsOpen(char c) { return c == '(' || c == '{' || c == '['; }
bool IsClose(char c) { return c == ')' || c == '}' || c == ']'; }
char CloserOf(char open) { return open == '(' ? ')' : open == '{' ? '}' : ']'; }

// Just past the long bracket "[[" ... "]]" whose "[[" starts at `at`: such brackets nest,
// an inner "[[" needing its own "]]". npos when it never closes.
size_t LongBracketEnd(std::string_view text, size_t at) {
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
  return std::string_view::npos;
}

// The same, an unclosed one running to the end of the text.
size_t SkipLongBracket(std::string_view text, size_t at) { return std::min(LongBracketEnd(text, at), text.size()); }

// Just past the quoted string that starts at `at`, npos when it never closes; `unclosed`
// is where the lexer stops then (the line break or the end of the text).
size_t QuotedStringEnd(std::string_view text, size_t at, size_t* unclosed) {
  const char quote = text[at];
  for (size_t i = at + 1; i < text.size(); ++i) {
    if (text[i] == '\\') {
      ++i;  // an escaped character, a line break included
    } else if (text[i] == quote) {
      return i + 1;
    } else if (text[i] == '\n') {
      *unclosed = i;
      return std::string_view::npos;
    }
  }
  *unclosed = text.size();
  return std::string_view::npos;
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
    size_t unclosed = 0;
    const size_t end = QuotedStringEnd(text, at, &unclosed);
    return end != std::string_view::npos ? end : unclosed;
  }
  return at;
}

size_t StringLiteralEnd(std::string_view text, size_t at) {
  if (at >= text.size()) return std::string_view::npos;
  size_t unclosed = 0;
  if (text[at] == '"' || text[at] == '\'') return QuotedStringEnd(text, at, &unclosed);
  if (text.substr(at, 2) == "[[") return LongBracketEnd(text, at);
  return std::string_view::npos;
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
