// The XML reader: tokenizer, tag recogniser and content reader.
#include <cstdlib>
#include <cstring>

#include "core/base/log.h"
#include "core/files/tfile.h"
#include "core/files/tgetchar.h"
#include "core/files/txmlnode.h"
#include "core/files/zxml.h"

namespace {

struct TXmlToken {
  std::string mText;
  bool mQuoted = false;
  bool mFromEntity = false;  // the first byte came from an entity
  TXmlToken() { mText.reserve(256); }
  bool Is(char c) const { return mText.size() == 1 && mText[0] == c && !mFromEntity; }
};

bool IsXmlSpace(u8 c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
// Inside a tag "=" separates a name from its value; in element text it is an ordinary
// character, so "n==1" or a base-64 value reads back as written.
bool IsXmlDelimiter(u8 c, bool inText) { return IsXmlSpace(c) || c == '<' || c == '>' || (c == '=' && !inText); }

// One character: a byte, or a UTF-8 lead byte with the bytes its form announces.
// Returns the byte count, 0 at the end (or once the source is stopped).
i32 ReadUtf8Char(TGetChar& src, u8* ch) {
  if (src.mStop) return 0;
  i32 c = src.GetChar();
  if (c < 0) return 0;
  ch[0] = (u8)c;
  i32 extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
  i32 n = 1;
  for (i32 i = 0; i < extra; ++i) {
    i32 d = src.GetChar();
    if (d < 0) break;
    ch[n++] = (u8)d;
  }
  return n;
}

// inText: the token is element text, where double quotes are ordinary characters too
// (a quoted word keeps its quotes, and a lone quote does not swallow the document).
void ReadXmlToken(TGetChar& src, TXmlToken& token, bool inText) {
  token.mText.clear();
  token.mQuoted = false;
  token.mFromEntity = false;
  u8 ch[4];
  i32 n;
  do {
    n = ReadUtf8Char(src, ch);
  } while (n == 1 && IsXmlSpace(ch[0]));
  if (n == 0) return;
  if (n == 1 && (ch[0] == '<' || ch[0] == '>' || (ch[0] == '=' && !inText))) {
    token.mText.assign(1, (char)ch[0]);
    return;
  }
  if (n == 1 && ch[0] == '"' && !inText) {
    token.mQuoted = true;
    for (;;) {
      n = ReadUtf8Char(src, ch);
      if (n == 0 || (n == 1 && ch[0] == '"')) break;
      token.mText.append((const char*)ch, (size_t)n);
    }
  } else {
    token.mText.append((const char*)ch, (size_t)n);
    for (;;) {
      n = ReadUtf8Char(src, ch);
      if (n == 0) break;
      if (n == 1 && IsXmlDelimiter(ch[0], inText)) {
        src.Unget(ch[0]);
        // "br/>" gives "br", then "/", then ">".
        if (ch[0] == '>' && token.mText.size() > 1 && token.mText.back() == '/') {
          src.Unget('/');
          token.mText.pop_back();
        }
        break;
      }
      token.mText.append((const char*)ch, (size_t)n);
    }
  }
  XmlUnescape(token.mText, &token.mFromEntity);
}

TStr TokenText(const std::string& text) { return TStr(text.c_str()); }  // ends at a NUL

}  // namespace

namespace {

// "&#" digits ";" or "&#x" hex digits ";" at text[r]: the value and the length of the
// reference, or false when it is not one (a reference without digits or with anything
// else before its ";" stays as written).
bool ReadCharReference(const std::string& text, size_t r, u32* value, size_t* length) {
  size_t p = r + 2;
  const bool hex = p < text.size() && (text[p] == 'x' || text[p] == 'X');
  if (hex) ++p;
  const size_t digits = p;
  u32 v = 0;
  for (; p < text.size(); ++p) {
    const char c = text[p];
    u32 d;
    if (c >= '0' && c <= '9') d = (u32)(c - '0');
    else if (hex && c >= 'a' && c <= 'f') d = (u32)(c - 'a' + 10);
    else if (hex && c >= 'A' && c <= 'F') d = (u32)(c - 'A' + 10);
    else break;
    v = v * (hex ? 16 : 10) + d;
    if (v > 0x10FFFF) return false;
  }
  if (p == digits || p >= text.size() || text[p] != ';') return false;
  *value = v;
  *length = p + 1 - r;
  return true;
}

// The bytes a reference stands for: decimal 1..255 is one byte (the writer's form for
// every byte outside printable ASCII); a hexadecimal reference, or any code point above
// 255, is the character in UTF-8. 0 and surrogates give nothing (the reference stays).
size_t CharReferenceBytes(u32 value, bool hex, char out[4]) {
  if (value == 0 || (value >= 0xD800 && value <= 0xDFFF)) return 0;
  if (!hex && value < 256) {
    out[0] = (char)(u8)value;
    return 1;
  }
  if (value < 0x80) {
    out[0] = (char)value;
    return 1;
  }
  if (value < 0x800) {
    out[0] = (char)(0xC0 | (value >> 6));
    out[1] = (char)(0x80 | (value & 0x3F));
    return 2;
  }
  if (value < 0x10000) {
    out[0] = (char)(0xE0 | (value >> 12));
    out[1] = (char)(0x80 | ((value >> 6) & 0x3F));
    out[2] = (char)(0x80 | (value & 0x3F));
    return 3;
  }
  out[0] = (char)(0xF0 | (value >> 18));
  out[1] = (char)(0x80 | ((value >> 12) & 0x3F));
  out[2] = (char)(0x80 | ((value >> 6) & 0x3F));
  out[3] = (char)(0x80 | (value & 0x3F));
  return 4;
}

}  // namespace

bool IsXmlSpecialTag(const char* name) {
  return strcmp(name, "?xml") == 0 || strcmp(name, "!DOCTYPE") == 0 || strncmp(name, "!--", 3) == 0;
}

void XmlUnescape(std::string& text, bool* firstFromEntity) {
  static const struct {
    const char* mName;
    char mChar;
  } kNamed[] = {{"amp;", '&'}, {"lt;", '<'}, {"gt;", '>'}, {"quot;", '"'}, {"apos;", '\''}};
  if (firstFromEntity) *firstFromEntity = false;
  // Every decoded form is no longer than its reference, so the text is rewritten in place.
  size_t w = 0, r = 0, n = text.size();
  while (r < n) {
    if (text[r] == '&') {
      bool decoded = false;
      if (r + 1 < n && text[r + 1] == '#') {
        u32 value;
        size_t length;
        char bytes[4];
        if (ReadCharReference(text, r, &value, &length)) {
          const bool hex = text[r + 2] == 'x' || text[r + 2] == 'X';
          if (size_t count = CharReferenceBytes(value, hex, bytes)) {
            if (w == 0 && firstFromEntity) *firstFromEntity = true;
            for (size_t i = 0; i < count; ++i) text[w++] = bytes[i];
            r += length;
            decoded = true;
          }
        }
      } else {
        for (const auto& entity : kNamed) {
          size_t length = strlen(entity.mName);
          if (text.compare(r + 1, length, entity.mName) == 0) {
            if (w == 0 && firstFromEntity) *firstFromEntity = true;
            text[w++] = entity.mChar;
            r += 1 + length;
            decoded = true;
            break;
          }
        }
      }
      if (decoded) continue;
    }
    text[w++] = text[r++];
  }
  text.resize(w);
}

TXmlNode* TXmlNode::ParseTag(TGetChar& src, bool* closing) {
  TXmlNode* child = nullptr;
  i32 state = 0;
  bool special = false;
  std::string attributeName;
  TXmlToken token;
  for (;;) {
    ReadXmlToken(src, token, false);
    if (token.mText.empty()) {
      if (!(state == 2 && token.mQuoted)) {
        src.mAtEnd = true;
        return child;
      }
    } else if (token.Is('>')) {
      bool noContent = special || (!attributeName.empty() && (attributeName[0] == '/' || attributeName[0] == '?'));
      if (noContent) {
        src.mRootClosed = src.mDepth == 0;
        EndElement(TokenText(token.mText));
        return nullptr;
      }
      return child;
    }
    switch (state) {
      case 0:
        if (token.mText[0] == '/' && !token.mFromEntity) {
          *closing = true;
          src.mRootClosed = src.mDepth == 1;
          EndElement(TokenText(token.mText));
        } else if (token.mText[0] != '\0') {
          child = AddChild(TokenText(token.mText));
          special = IsXmlSpecialTag(token.mText.c_str());
        }  // else a tag without a name ("<" then NUL) is no element: it is skipped whole
        state = 1;
        break;
      case 1:
        if (token.Is('='))
          state = 2;
        else
          attributeName = token.mText;
        break;
      default:
        if (child) child->AddAttribute(TokenText(attributeName), TokenText(token.mText), token.mQuoted);
        attributeName.clear();
        state = 1;
        break;
    }
  }
}

void TXmlNode::ParseContent(TGetChar& src) {
  TXmlToken token;
  for (;;) {
    ReadXmlToken(src, token, true);
    if (token.mText.empty()) return;
    if (!token.Is('<')) {
      TStr text = TokenText(token.mText);
      AppendText(text, text.Length());
      continue;
    }
    bool closing = false;
    TXmlNode* child = ParseTag(src, &closing);
    if (src.mStopMode == 2) src.mStop = true;
    if (child) {
      if (src.mDepth >= kXmlMaxDepth) {
        src.mTooDeep = true;
        src.mStop = true;
        return;
      }
      ++src.mDepth;
      child->ParseContent(src);
      --src.mDepth;
    }
    if (src.mStopMode == 1 && src.mRootClosed) src.mStop = true;
    if (closing) return;
  }
}

bool TXmlNode::ParseAll(TGetChar& src) {
  ParseContent(src);
  if (src.mTooDeep) {
    LogPrintf("XML: elements nested deeper than %d levels; the rest of the document is ignored",
              kXmlMaxDepth);
    return false;
  }
  return true;
}

bool TXmlNode::LoadBuffer(const char* data, i32 length) {
  if (!data || length < 0) return false;
  if (IsZxml((const u8*)data, length)) return LoadZxml((const u8*)data, length);
  return LoadText(data, length);
}

bool TXmlNode::LoadText(const char* data, i32 length) {
  if (!data || length < 0) return false;
  TGetCharString src(data, length);
  return ParseAll(src);
}

bool TXmlNode::LoadZxml(const u8* data, i32 length) {
  std::string text;
  if (!UnpackZxml(data, length, &text)) return false;
  TGetCharString src(text.data(), (i32)text.size());
  return ParseAll(src);
}

i32 TXmlNode::ParseElement(const char* data, i32 length, bool headOnly) {
  TGetCharString src(data, length);
  src.mStopMode = headOnly ? 2 : 1;
  if (!ParseAll(src) || src.mAtEnd || src.mDepth > 0) return 0;
  return src.GetPosition();
}

// A file that failed to read (its pack changed on disk) is no document, whatever part of
// it parsed.
static bool ReadFailed(const char* name, TFile* file) {
  const char* why = file ? FileFailure(file) : (GetOpenFailure().empty() ? nullptr : GetOpenFailure().c_str());
  if (why) LogPrintf("XML: %s cannot be read: %s", name, why);
  return why != nullptr;
}

bool TXmlNode::LoadFile(const char* name) {
  TGetCharFile src(name);
  TFile* file = src.GetFile();
  if (!file) {
    ReadFailed(name, nullptr);
    return false;
  }
  u8 head[4] = {' ', ' ', ' ', ' '};
  if (FileRead(file, head, 4) == 4 && IsZxml(head, 4)) {
    src.Reopen();
    file = src.GetFile();
    if (!file) {
      ReadFailed(name, nullptr);
      return false;
    }
    FileSeek(file, 0, kSeekStart);
    i32 length = file->Length();
    if (length < 0 || (u32)length > kZxmlHeaderSize + kZxmlMaxUnpacked) {
      LogPrintf("Packed XML: %s is too large (%d bytes)", name, length);
      return false;
    }
    std::string block((size_t)length, '\0');
    if (FileRead(file, (u8*)block.data(), length) != length) {
      if (!ReadFailed(name, file)) LogPrintf("Packed XML: %s could not be read whole", name);
      return false;
    }
    return LoadZxml((const u8*)block.data(), length);
  }
  if (ReadFailed(name, file)) return false;
  src.Rewind();
  return ParseAll(src) && !ReadFailed(name, file);
}
