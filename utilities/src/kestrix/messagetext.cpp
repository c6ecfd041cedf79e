#include "messagetext.h"

#include <vector>

namespace {

// Texts are UTF-8 (a byte that is not is shown as one character): a character starts at
// every byte that does not continue one.
bool StartsCharacter(unsigned char byte) { return (byte & 0xC0) != 0x80; }

// Byte offsets of the characters of a line, and its length as the last entry.
std::vector<size_t> CharacterStarts(const std::string& line) {
  std::vector<size_t> starts;
  for (size_t i = 0; i < line.size(); ++i)
    if (StartsCharacter(static_cast<unsigned char>(line[i]))) starts.push_back(i);
  starts.push_back(line.size());
  return starts;
}

// Splits one line of the text into pieces of at most kMessageLineChars characters that
// each fit.
void WrapLine(const std::string& line, const TMessageLineFits& fits, std::vector<std::string>* out) {
  const std::vector<size_t> starts = CharacterStarts(line);
  const size_t count = starts.size() - 1;
  const auto piece = [&](size_t from, size_t to) { return line.substr(starts[from], starts[to] - starts[from]); };
  size_t first = 0;  // index into starts of the piece's first character
  for (;;) {
    // The first character that does not fit; at least one goes on every line.
    size_t limit = first;
    while (limit < count && limit - first < kMessageLineChars && fits(piece(first, limit + 1))) ++limit;
    if (limit == count || (limit == first && ++limit == count)) break;
    // The last space that leaves something on the line; else the last separator.
    size_t cut = 0, next = 0;
    for (size_t i = limit; i > first && !cut; --i)
      if (line[starts[i]] == ' ' || line[starts[i]] == '\t') cut = i, next = i + 1;
    for (size_t i = limit; i > first + 1 && !cut; --i)
      if (line[starts[i - 1]] == '/' || line[starts[i - 1]] == '\\') cut = i, next = i;
    if (!cut) cut = next = limit;
    out->push_back(piece(first, cut));
    first = next;
  }
  out->push_back(line.substr(starts[first]));
}

}  // namespace

std::string FitMessageText(const std::string& text) {
  return FitMessageText(text, [](const std::string&) { return true; });
}

std::string FitMessageText(const std::string& text, const TMessageLineFits& fits) {
  std::vector<std::string> lines;
  size_t begin = 0;
  for (;;) {
    const size_t end = text.find('\n', begin);
    WrapLine(text.substr(begin, end == std::string::npos ? std::string::npos : end - begin), fits, &lines);
    if (end == std::string::npos || lines.size() > kMessageLines) break;
    begin = end + 1;
  }
  if (lines.size() > kMessageLines) {
    lines.resize(kMessageLines - 1);
    lines.push_back("\u2026");
  }
  std::string fitted;
  for (size_t i = 0; i < lines.size(); ++i) fitted += (i ? "\n" : "") + lines[i];
  return fitted;
}
