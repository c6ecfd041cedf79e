/*
 * Writes text as script string literals and reads such literals back into bytes. The long bracket
 * form is tried by reading it back, with escapes as the fallback. Reading first makes sure that
 * one closed literal spans the whole input, so the delimiters can then be cut off by fixed counts.
 */
#include "scriptliteral.h"

#include <cstdio>
#include <cstring>

#include "scriptlexer.h"

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

int HexValue(char c) {
  if (IsDigit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The characters between a quoted literal's quotes, escapes read.
std::optional<std::string> ReadQuoted(std::string_view body) {
  std::string out;
  for (size_t i = 0; i < body.size();) {
    if (body[i] != '\\') {
      out += body[i++];
      continue;
    }
    if (++i >= body.size()) return std::nullopt;
    const char c = body[i];
    static const char kLetters[] = "abfnrtv";
    static const char kBytes[] = "\a\b\f\n\r\t\v";
    // The two tables run in parallel, so "n" at index 3 gives the line feed. strchr would also
    // match the terminating zero, so a zero byte is kept out and stands for itself below.
    if (const char* letter = c ? std::strchr(kLetters, c) : nullptr) {
      out += kBytes[letter - kLetters];
      ++i;
    } else if (c == 'x') {
      ++i;
      int value = 0, digits = 0;
      // Takes two hex digits at most: "\x414" gives the byte 0x41 and then a plain "4".
      for (; digits < 2 && i < body.size() && HexValue(body[i]) >= 0; ++digits) value = value * 16 + HexValue(body[i++]);
      out += digits ? char(value) : 'x';  // "\x" without a digit is the letter itself
    } else if (IsDigit(c)) {
      int value = 0;
      for (int digits = 0; digits < 3 && i < body.size() && IsDigit(body[i]); ++digits) value = value * 10 + (body[i++] - '0');
      if (value > 255) return std::nullopt;
      out += char(value);
    } else {
      out += c;  // "\\", a quote, a line break, any other byte: itself
      ++i;
    }
  }
  return out;
}

}  // namespace

std::string EscapedForQuotes(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    // Where char is signed, bytes from 0x80 up are negative and would pass the control byte test
    // below.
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
  const std::string bracket = "[[" + std::string(text) + "]]";
  // The trial read fails for text such as "a]", whose bracket closes one byte early, and for a
  // leading line feed, which is dropped.
  if (text.find('\r') == std::string_view::npos && ReadStringLiteral(bracket) == text) return bracket;
  return QuotedLiteral(text);
}

std::optional<std::string> ReadStringLiteral(std::string_view literal) {
  if (literal.empty() || StringLiteralEnd(literal, 0) != literal.size()) return std::nullopt;
  if (literal[0] != '[') return ReadQuoted(literal.substr(1, literal.size() - 2));
  std::string_view body = literal.substr(2, literal.size() - 4);
  if (!body.empty() && body[0] == '\n') body.remove_prefix(1);  // the lexer drops a line break after "[["
  return std::string(body);
}
