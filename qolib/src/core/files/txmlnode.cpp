/*
 * Stores an element's text, attributes and children and looks the latter two up by exact name, the
 * first match winning. A node owns its children and attributes, so pointers to them last only
 * until Clear or the node's destruction. NextChild and NextAttribute keep their positions in the
 * node itself, so a new walk starts with BeginChildren or BeginAttributes, and two walks of the
 * same kind on one node disturb each other.
 */
#include "core/files/txmlnode.h"

#include <cstring>

TXmlNode::~TXmlNode() { Clear(); }

// Deleting a child runs its destructor, which calls Clear in turn, so the whole subtree goes.
void TXmlNode::Clear() {
  for (TXmlNode* child : mChildren) delete child;
  for (TXmlAttribute* attribute : mAttributes) delete attribute;
  mChildren.clear();
  mAttributes.clear();
  mChildIt = 0;
  mAttributeIt = 0;
  mText = TStr();
  mTextLength = 0;
  mName = TStr();
}

TXmlNode* TXmlNode::AddChild(TStr name) {
  TXmlNode* child = new TXmlNode(name.CStr());
  mChildren.push_back(child);
  return child;
}

void TXmlNode::AppendText(TStr text, i32 length) {
  (void)length;
  // Adding "a" and then "b" gives "a b" and a length of 3.
  if (!mText.IsEmpty()) mText += ' ';
  mText += text;
  mTextLength = mText.Length();
}

void TXmlNode::AddAttribute(TStr name, TStr value, bool quoted) {
  mAttributes.push_back(new TXmlAttribute{name, value, quoted});
}

void TXmlNode::SetAttribute(const char* name, const char* value) {
  for (TXmlAttribute* attribute : mAttributes) {
    if (strcmp(attribute->mName.CStr(), name) == 0) {
      attribute->mValue = value;
      attribute->mFlag = true;
      return;
    }
  }
  AddAttribute(name, value, true);
}

void TXmlNode::SetAttribute(const char* name, i32 value) {
  SetAttribute(name, TStr::Format("%d", value).CStr());
}

TXmlNode* TXmlNode::FindChild(const char* name) const {
  for (TXmlNode* child : mChildren) {
    if (strcmp(child->mName.CStr(), name) == 0) return child;
  }
  return nullptr;
}

TStr TXmlNode::GetChildText(const char* name) const {
  TXmlNode* child = FindChild(name);
  return child ? child->GetText() : TStr();
}

TStr TXmlNode::GetAttribute(const char* name, bool* quoted) const {
  for (TXmlAttribute* attribute : mAttributes) {
    if (strcmp(attribute->mName.CStr(), name) == 0) {
      if (quoted) *quoted = attribute->mFlag;
      return attribute->mValue;
    }
  }
  // An absent attribute leaves quoted untouched and reads the same as an empty one.
  return TStr();
}

bool TXmlNode::NextChild(TStr* name, TXmlNode** child) {
  if (mChildIt >= mChildren.size()) return false;
  *child = mChildren[mChildIt++];
  *name = (*child)->mName;
  return true;
}

bool TXmlNode::NextAttribute(TStr* name, TStr* value) {
  if (mAttributeIt >= mAttributes.size()) return false;
  const TXmlAttribute* attribute = mAttributes[mAttributeIt++];
  *name = attribute->mName;
  *value = attribute->mValue;
  return true;
}
