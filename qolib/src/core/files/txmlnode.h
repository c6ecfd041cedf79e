// TXmlNode: the engine's XML tree, its forgiving reader and its fixed-form writer.
//
// The reader builds the tree only through AddChild, AppendText and AddAttribute, and
// reports element ends through EndElement, so subclasses can build their own trees.
// Text pieces of an element are joined by single blanks. Documents may be packed
// ("ZXML", see zxml.h). Nesting deeper than kXmlMaxDepth stops the parse and fails it.
#pragma once

#include <string>
#include <vector>

#include "core/base/tstr.h"

class TGetChar;

constexpr i32 kXmlMaxDepth = 256;

struct TXmlAttribute {
  TStr mName;
  TStr mValue;
  bool mFlag = false;  // written between double quotes
};

class TXmlNode {
 public:
  TXmlNode() {}
  explicit TXmlNode(const char* name) : mName(name) {}
  virtual ~TXmlNode();
  TXmlNode(const TXmlNode&) = delete;
  TXmlNode& operator=(const TXmlNode&) = delete;

  virtual TXmlNode* AddChild(TStr name);
  virtual void EndElement(TStr token) { (void)token; }
  virtual void AppendText(TStr text, i32 length);
  virtual void AddAttribute(TStr name, TStr value, bool quoted);

  void SetAttribute(const char* name, const char* value);
  void SetAttribute(const char* name, i32 value);
  TStr GetText() const { return mText; }
  TStr GetName() const { return mName; }
  TXmlNode* FindChild(const char* name) const;
  TStr GetChildText(const char* name) const;
  // The first attribute of that name, or empty; quoted receives its flag when found.
  TStr GetAttribute(const char* name, bool* quoted = nullptr) const;
  void BeginChildren() { mChildIt = 0; }
  bool NextChild(TStr* name, TXmlNode** child);
  void BeginAttributes() { mAttributeIt = 0; }
  bool NextAttribute(TStr* name, TStr* value);
  bool HasChildren() const { return !mChildren.empty(); }
  i32 GetChildCount() const { return (i32)mChildren.size(); }
  TXmlNode* GetChild(i32 i) const { return mChildren[(size_t)i]; }
  i32 GetAttributeCount() const { return (i32)mAttributes.size(); }
  const TXmlAttribute& GetAttributeAt(i32 i) const { return *mAttributes[(size_t)i]; }
  void Clear();

  // The file's top-level elements become children of this node. False when the file
  // cannot be opened (the node is unchanged), a packed file is damaged, or the nesting
  // limit was hit.
  bool LoadFile(const char* name);
  // length bytes of text, or a packed block when they begin with "ZXML".
  bool LoadBuffer(const char* data, i32 length);
  // length bytes of plain text, never taken for a packed block (text from outside).
  bool LoadText(const char* data, i32 length);
  bool LoadZxml(const u8* data, i32 length);
  // Parses one element (headOnly: only its first tag); the bytes consumed, or 0 when the
  // input ran out inside a tag or the nesting limit was hit.
  i32 ParseElement(const char* data, i32 length, bool headOnly);

  TStr ToString();
  static TStr EscapeXml(const char* text);

 private:
  void ParseContent(TGetChar& src);
  TXmlNode* ParseTag(TGetChar& src, bool* closing);
  bool ParseAll(TGetChar& src);
  void WriteNode(std::string& out, i32 indent) const;

  TStr mText;
  i32 mTextLength = 0;
  i32 mSizeHint = 4096;
  TStr mName;
  std::vector<TXmlNode*> mChildren;
  size_t mChildIt = 0;
  std::vector<TXmlAttribute*> mAttributes;
  size_t mAttributeIt = 0;
};

// A declaration ("?xml"), document type ("!DOCTYPE") or comment ("!--..."): a tag that
// has no content and no end tag.
bool IsXmlSpecialTag(const char* name);

// Decodes character references ("&#n;" with n below 256 is one byte; "&#xh;" and larger
// numbers are the character in UTF-8) and the five named entities in place; other "&"
// stay, as do references to 0. firstFromEntity (may be null) tells whether the first
// byte came from an entity.
void XmlUnescape(std::string& text, bool* firstFromEntity);
