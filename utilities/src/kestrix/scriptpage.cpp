#include "scriptpage.h"

#include <algorithm>

std::string LineEndOf(const std::string& text) {
  const size_t end = text.find_first_of("\r\n");
  if (end == std::string::npos || text[end] == '\n') return "\n";
  return end + 1 < text.size() && text[end + 1] == '\n' ? "\r\n" : "\r";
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
