// The XML writer: one fixed indented form, every element with an end tag.
#include <cstdio>
#include <cstring>

#include "core/files/txmlnode.h"

static void AppendCharReference(std::string& out, u8 c) {
  char number[8];
  snprintf(number, sizeof number, "&#%u;", c);
  out += number;
}

static void AppendEscapedChar(std::string& out, u8 c) {
  if (c < 0x20 || c >= 0x80) {
    AppendCharReference(out, c);
  } else if (c == '&') {
    out += "&amp;";
  } else if (c == '<') {
    out += "&lt;";
  } else if (c == '>') {
    out += "&gt;";
  } else if (c == '"') {
    out += "&quot;";
  } else if (c == '\'') {
    out += "&apos;";
  } else {
    out += (char)c;
  }
}

static void AppendEscaped(std::string& out, const char* text) {
  for (const char* p = text; *p; ++p) AppendEscapedChar(out, (u8)*p);
}

// A name or unquoted value as one token of a tag: blanks and "=" would split it, a
// leading "/" would make a start tag read as an end tag and a trailing one an empty
// element's end, so those are written as references too.
static void AppendEscapedToken(std::string& out, const char* token) {
  for (const char* p = token; *p; ++p) {
    const u8 c = (u8)*p;
    if (c == ' ' || c == '=' || (c == '/' && (p == token || p[1] == '\0')))
      AppendCharReference(out, c);
    else
      AppendEscapedChar(out, c);
  }
}

// Element text as the reader gives it back byte for byte: it joins words with single
// blanks, so a leading or trailing blank and every blank after another one are written
// as references.
static void AppendEscapedText(std::string& out, const char* text) {
  const size_t length = strlen(text);
  for (size_t i = 0; i < length; ++i) {
    if (text[i] == ' ' && (i == 0 || i + 1 == length || text[i - 1] == ' '))
      out += "&#32;";
    else
      AppendEscapedChar(out, (u8)text[i]);
  }
}

// How a tag without content ends: " ?>" after a declaration, " -->" after a comment (the
// blank keeps the end apart from a name or an unquoted value).
static const char* SpecialTagEnd(const char* name) {
  if (name[0] == '?') return " ?>";
  if (strncmp(name, "!--", 3) == 0) return " -->";
  return ">";
}

TStr TXmlNode::EscapeXml(const char* text) {
  std::string out;
  if (!text) return TStr();
  out.reserve(strlen(text) * 2);
  AppendEscaped(out, text);
  return TStr(out.data(), (i32)out.size());
}

void TXmlNode::WriteNode(std::string& out, i32 indent) const {
  std::string pad((size_t)indent, ' ');
  out += pad;
  out += '<';
  AppendEscapedToken(out, mName.CStr());
  for (const TXmlAttribute* attribute : mAttributes) {
    out += '\n';
    out.append((size_t)indent + 4, ' ');
    AppendEscapedToken(out, attribute->mName.CStr());
    out += '=';
    // An empty value is quoted: without quotes nothing would stand for it.
    if (attribute->mFlag || attribute->mValue.IsEmpty()) {
      out += '"';
      AppendEscaped(out, attribute->mValue.CStr());
      out += '"';
    } else {
      AppendEscapedToken(out, attribute->mValue.CStr());
    }
  }
  if (IsXmlSpecialTag(mName.CStr())) {  // read back as a tag alone: an end tag would close the parent
    out += SpecialTagEnd(mName.CStr());
    out += '\n';
    return;
  }
  out += ">\n";
  if (mTextLength != 0) {
    out += pad;
    AppendEscapedText(out, mText.CStr());
    out += '\n';
  }
  for (const TXmlNode* child : mChildren) child->WriteNode(out, indent + 4);
  out += pad;
  out += "</";
  AppendEscapedToken(out, mName.CStr());
  out += ">\n";
}

TStr TXmlNode::ToString() {
  std::string out;
  out.reserve((size_t)mSizeHint);
  WriteNode(out, 0);
  if ((i32)out.size() > mSizeHint) mSizeHint = (i32)out.size() + 1;
  return TStr(out.data(), (i32)out.size());
}
