#include "scriptpage.h"

#include <algorithm>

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

std::string WithLineEnds(std::string_view generated, const std::string& lineEnd) {
  std::string out;
  out.reserve(generated.size());
  for (size_t i = 0; i < generated.size();) {
    if (const size_t length = LineBreakAt(generated, i)) {
      out += lineEnd;
      i += length;
    } else {
      out += generated[i++];
    }
  }
  return out;
}

int TTextPage::Clamp(int position) const { return std::clamp(position, 0, int(mText.size())); }

void TTextPage::SetText(const std::string& text) {
  mText = text;
  mCaret = 0;
}

void TTextPage::InsertText(int position, const std::string& text) {
  const int at = Clamp(position);
  mText.insert(size_t(at), text);
  if (mCaret >= at) mCaret += int(text.size());
}

void TTextPage::DeleteRange(int position, int length) {
  const int from = Clamp(position), to = Clamp(position + std::max(length, 0));
  mText.erase(size_t(from), size_t(to - from));
  if (mCaret > to) mCaret -= to - from;
  else if (mCaret > from) mCaret = from;
}
