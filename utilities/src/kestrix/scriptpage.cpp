#include "scriptpage.h"

#include <algorithm>

#include "scriptlexer.h"

std::string LineEndOf(std::string_view text) {
  // Only LF ends a line, as the script loader reads it; a CR before it belongs to the end.
  const size_t end = text.find('\n');
  return end != std::string::npos && end > 0 && text[end - 1] == '\r' ? "\r\n" : "\n";
}

size_t LineBreakAt(std::string_view text, size_t at) {
  if (at >= text.size()) return 0;
  if (text[at] == '\n') return 1;
  return text[at] == '\r' && at + 1 < text.size() && text[at + 1] == '\n' ? 2 : 0;
}

namespace {

// [from, to) of code or comments with each run of CRs ending in a line feed as lineEnd.
void AppendWithLineEnds(std::string& out, std::string_view text, size_t from, size_t to, const std::string& lineEnd) {
  for (size_t i = from; i < to;) {
    size_t crs = i;
    while (crs < to && text[crs] == '\r') ++crs;
    if (crs < to && text[crs] == '\n') {
      out += lineEnd;
      i = crs + 1;
    } else if (crs > i) {
      out.append(text.substr(i, crs - i));  // CRs that end no line stay
      i = crs;
    } else {
      out += text[i++];
    }
  }
}

// Where the text held by the unclosed quoted string at `at` ends, before the CRs of the
// line break at `stop` where the lexer stops in it. A backslash escapes the character
// after it: a line feed, which the string then holds, or a CR, which the string holds
// while the line feed after it ends the string. Those stay as they are, so the string
// stops at the same line break when the text is read again.
size_t UnclosedStringBody(std::string_view text, size_t at, size_t stop) {
  size_t escapedEnd = at + 1;
  for (size_t i = at + 1; i < stop; ++i)
    if (text[i] == '\\') escapedEnd = ++i + 1;
  size_t body = stop;
  while (body > escapedEnd && text[body - 1] == '\r') --body;
  return body;
}

}  // namespace

std::string WithLineEnds(std::string_view generated, const std::string& lineEnd) {
  std::string out;
  out.reserve(generated.size());
  size_t code = 0;  // where the text not yet written starts
  for (size_t i = 0; i < generated.size();) {
    const size_t skipped = SkipCommentOrString(generated, i);
    if (skipped == i) {
      ++i;
      continue;
    }
    // A closed string literal is written as it stands; comments and a literal the lexer
    // would stop in are not literals.
    const size_t literal = StringLiteralEnd(generated, i);
    if (literal != std::string_view::npos) {
      AppendWithLineEnds(out, generated, code, i, lineEnd);
      out.append(generated.substr(i, literal - i));
      code = literal;
    } else if (generated[i] == '"' || generated[i] == '\'') {
      // Only the line break that ends it takes the line end.
      const size_t body = UnclosedStringBody(generated, i, skipped);
      AppendWithLineEnds(out, generated, code, i, lineEnd);
      out.append(generated.substr(i, body - i));
      code = body;
    }
    i = skipped;
  }
  AppendWithLineEnds(out, generated, code, generated.size(), lineEnd);
  return out;
}

int TTextPage::Clamp(int position) const { return std::clamp(position, 0, int(mText.size())); }

std::string TTextPage::GetRange(int position, int length) const {
  return mText.Range(size_t(Clamp(position)), size_t(std::max(length, 0)));
}

void TTextPage::SetText(const std::string& text) {
  // As the control does, the page keeps its memory for the new text.
  mText.Assign(text);
  mCaret = 0;
}

void TTextPage::InsertText(int position, const std::string& text) {
  const int at = Clamp(position);
  mText.Insert(size_t(at), text);
  if (mCaret >= at) mCaret += int(text.size());
}

void TTextPage::DeleteRange(int position, int length) {
  const int from = Clamp(position), to = Clamp(position + std::max(length, 0));
  mText.Erase(size_t(from), size_t(to - from));
  if (mCaret > to) mCaret -= to - from;
  else if (mCaret > from) mCaret = from;
}
