#include "scriptliteral.h"

#include <cstdio>

namespace {

// True when "[[" text "]]" is one long string holding exactly text: the lexer drops a
// line break right after "[[", counts each inner "[[" and ends at the first "]]" that
// none is left open for.
bool ReadsBackFromLongBracket(std::string_view text) {
  if (!text.empty() && text[0] == '\n') return false;
  const std::string whole = std::string(text) + "]]";
  int open = 0;
  for (size_t i = 0; i < whole.size(); ++i) {
    if (whole[i] == '[' && i + 1 < whole.size() && whole[i + 1] == '[') {
      ++open;
      ++i;
    } else if (whole[i] == ']' && i + 1 < whole.size() && whole[i + 1] == ']') {
      if (open == 0) return i == text.size();
      --open;
      ++i;
    }
  }
  return false;
}

}  // namespace

std::string EscapedForQuotes(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    const unsigned char byte = static_cast<unsigned char>(c);
    if (c == '\\' || c == '"') {
      out += '\\';
      out += c;
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (byte < 0x20 || byte == 0x7f) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\%03u", unsigned(byte));
      out += escape;
    } else {
      out += c;
    }
  }
  return out;
}

std::string QuotedLiteral(std::string_view text) { return "\"" + EscapedForQuotes(text) + "\""; }

std::string LongTextLiteral(std::string_view text) {
  if (ReadsBackFromLongBracket(text)) return "[[" + std::string(text) + "]]";
  return QuotedLiteral(text);
}
