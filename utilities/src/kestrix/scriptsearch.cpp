/*
 * Searches text in either direction and tests for number characters; lowering case changes bytes
 * in place, so positions found in the copies hold for the original text.
 */
#include "scriptsearch.h"

#include <algorithm>

namespace {

std::string AsciiLower(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return text;
}

}  // namespace

int FindInText(const std::string& text, const std::string& needle, int from, bool down, bool matchCase) {
  const std::string t = matchCase ? text : AsciiLower(text);
  const std::string s = matchCase ? needle : AsciiLower(needle);
  const size_t start = size_t(std::clamp(from, 0, int(t.size())));
  if (down) {
    const size_t at = t.find(s, start);
    return at == std::string::npos ? -1 : int(at);
  }
  int found = -1;
  // Walks forward and keeps the last hit before start: "aa" in "aaaa" from 2 gives 1.
  for (size_t at = t.find(s, 0); at != std::string::npos && at < start; at = t.find(s, at + 1)) found = int(at);
  return found;
}

bool IsNumericText(const std::string& text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || c == '-' || c == '.'; });
}
