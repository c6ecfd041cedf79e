#include "scriptpage.h"

#include <algorithm>

std::string LineEndOf(std::string_view text) {
  const size_t end = text.find_first_of("\r\n");
  if (end == std::string::npos || text[end] == '\n') return "\n";
  return end + 1 < text.size() && text[end + 1] == '\n' ? "\r\n" : "\r";
}

size_t LineBreakAt(std::string_view text, size_t at) {
  if (at >= text.size()) return 0;
  if (text[at] == '\n') return 1;
  if (text[at] != '\r') return 0;
  return at + 1 < text.size() && text[at + 1] == '\n' ? 2 : 1;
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
