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
bool IsXmlDelimiter(u8 c) { return IsXmlSpace(c) || c == '<' || c == '>' || c == '='; }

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

void ReadXmlToken(TGetChar& src, TXmlToken& token) {
  token.mText.clear();
  token.mQuoted = false;
  token.mFromEntity = false;
  u8 ch[4];
  i32 n;
  do {
    n = ReadUtf8Char(src, ch);
  } while (n == 1 && IsXmlSpace(ch[0]));
  if (n == 0) return;
  if (n == 1 && (ch[0] == '<' || ch[0] == '>' || ch[0] == '=')) {
    token.mText.assign(1, (char)ch[0]);
    return;
  }
  if (n == 1 && ch[0] == '"') {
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
      if (n == 1 && IsXmlDelimiter(ch[0])) {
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

bool IsSpecialTag(const std::string& name) {
  return name == "?xml" || name == "!DOCTYPE" || name.compare(0, 3, "!--") == 0;
}

TStr TokenText(const std::string& text) { return TStr(text.c_str()); }  // ends at a NUL

}  // namespace

void XmlUnescape(std::string& text, bool* firstFromEntity) {
  static const struct {
    const char* mName;
    char mChar;
  } kNamed[] = {{"amp;", '&'}, {"lt;", '<'}, {"gt;", '>'}, {"quot;", '"'}, {"apos;", '\''}};
  if (firstFromEntity) *firstFromEntity = false;
  size_t w = 0, r = 0, n = text.size();
  while (r < n) {
    if (text[r] == '&') {
      bool decoded = false;
      if (r + 1 < n && text[r + 1] == '#') {
        size_t semi = text.find(';', r + 2);
        if (semi != std::string::npos) {
          long value = strtol(text.c_str() + r + 2, nullptr, 10);
          if (w == 0 && firstFromEntity) *firstFromEntity = true;
          text[w++] = (char)(u8)(value & 0xFF);
          r = semi + 1;
          decoded = true;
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
    ReadXmlToken(src, token);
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
        } else {
          child = AddChild(TokenText(token.mText));
          special = IsSpecialTag(token.mText);
        }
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
    ReadXmlToken(src, token);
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

bool TXmlNode::LoadFile(const char* name) {
  TGetCharFile src(name);
  TFile* file = src.GetFile();
  if (!file) return false;
  u8 head[4] = {' ', ' ', ' ', ' '};
  if (FileRead(file, head, 4) == 4 && IsZxml(head, 4)) {
    src.Reopen();
    file = src.GetFile();
    if (!file) return false;
    FileSeek(file, 0, kSeekStart);
    i32 length = file->Length();
    if (length < 0 || (u32)length > kZxmlHeaderSize + kZxmlMaxUnpacked) {
      LogPrintf("Packed XML: %s is too large (%d bytes)", name, length);
      return false;
    }
    std::string block((size_t)length, '\0');
    if (FileRead(file, (u8*)block.data(), length) != length) {
      LogPrintf("Packed XML: %s could not be read whole", name);
      return false;
    }
    return LoadZxml((const u8*)block.data(), length);
  }
  src.Rewind();
  return ParseAll(src);
}
