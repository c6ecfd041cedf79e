// The XML reader and writer, and packed XML.
#include <cstring>

#include "filetestutil.h"
#include "core/files/filemap.h"
#include "core/files/txmlnode.h"
#include "core/files/zxml.h"

namespace {

// Parses a text into a fresh document node.
struct TDoc {
  // Must stay declared before mOk: members are initialised in order of declaration, and mOk's
  // initialiser already calls LoadBuffer on this node.
  TXmlNode mRoot;
  bool mOk;
  explicit TDoc(const std::string& text) : mOk(mRoot.LoadBuffer(text.data(), (i32)text.size())) {}
  // The root only stands for the document; the elements of the text are its children. The pointer
  // leads into mRoot's tree, so the TDoc has to stay alive while it is used.
  TXmlNode* First() { return mRoot.HasChildren() ? mRoot.GetChild(0) : nullptr; }
};

// The two blanks inside "a  b" and the line break and tab after the child each shrink to one
// blank, and the child itself leaves no mark in the text.
TEST(XmlTest, TextAroundChildrenIsJoinedBySingleBlanks) {
  TDoc doc("<r>a  b<c/>\n\tc</r>");
  ASSERT_NE(doc.First(), nullptr);
  EXPECT_STREQ(doc.First()->GetText().CStr(), "a b c");
  EXPECT_NE(doc.First()->FindChild("c"), nullptr);
}

// References are decoded after the markup is recognised, so &lt;b&gt; gives text and no child. For
// &#321;, 321 is 5 * 64 + 1, which makes the bytes C0 + 5 = C5 and 80 + 1 = 81. An unknown entity
// stays as written.
TEST(XmlTest, TextTokensFollowTheTokenizerRules) {
  struct {
    const char* mXml;
    const char* mText;
  } cases[] = {
      {"<r>&#65;</r>", "A"},
      {"<r>&#x41;</r>", "A"},  // hexadecimal references are numbers too
      {"<r>&unknown; &amp;&lt;</r>", "&unknown; &<"},
      {"<r>&lt;b&gt; stays text</r>", "<b> stays text"},
      {"<r>say \"two words\" x=1</r>", "say \"two words\" x=1"},  // text keeps quotes and "="
      {"<r>&#321;</r>", "\xC5\x81"},  // above one byte: the character in UTF-8
      {"<r>caf\xc3\xa9 \xe2\x82\xac</r>", "caf\xc3\xa9 \xe2\x82\xac"},
  };
  for (const auto& c : cases) {
    TDoc doc(c.mXml);
    ASSERT_NE(doc.First(), nullptr) << c.mXml;
    EXPECT_STREQ(doc.First()->GetText().CStr(), c.mText) << c.mXml;
  }
}

// A reference that names no usable character is kept literally: zero, the surrogate D800, 1114112
// (one past the last code point 10FFFF), one without digits, or one whose digits are not followed
// by ";". The expected strings split "\xAC" from "A" because a hexadecimal escape would otherwise
// take the A as another digit.
TEST(XmlTest, CharacterReferencesNeverEndAToken) {
  struct {
    const char* mXml;
    const char* mText;
    // The same references must come out of a quoted attribute value by the same rules as out of
    // text.
    const char* mAttribute;
  } cases[] = {
      {"<r v=\"caf&#xE9;s\">caf&#xE9;s</r>", "caf\xC3\xA9s", "caf\xC3\xA9s"},
      {"<r v=\"a&#0;b\">a&#0;b</r>", "a&#0;b", "a&#0;b"},  // no NUL byte: it stays as written
      {"<r v=\"&#X20AC;&#65;\">&#x20ac;&#65;</r>", "\xE2\x82\xAC" "A", "\xE2\x82\xAC" "A"},
      {"<r v=\"Tom &#38 Jerry; x\">&#;x &#x;y &#xZ;</r>", "&#;x &#x;y &#xZ;", "Tom &#38 Jerry; x"},
      {"<r v=\"&#1114112;\">&#xD800;z</r>", "&#xD800;z", "&#1114112;"},  // no such character
  };
  for (const auto& c : cases) {
    TDoc doc(c.mXml);
    ASSERT_NE(doc.First(), nullptr) << c.mXml;
    EXPECT_STREQ(doc.First()->GetText().CStr(), c.mText) << c.mXml;
    EXPECT_STREQ(doc.First()->GetAttribute("v").CStr(), c.mAttribute) << c.mXml;
  }
}

TEST(XmlTest, WrittenDeclarationsAndCommentsReadBackInPlace) {
  TXmlNode root("root");
  root.AddChild("?xml")->SetAttribute("version", "1.0");
  TXmlNode* list = root.AddChild("list");
  // The writer has to put a blank between the unquoted 1 and "-->", or the dashes would be read as
  // part of the value.
  list->AddChild("!--")->AddAttribute("n", "1", false);  // an unquoted value before the end
  list->AddChild("!DOCTYPE");
  list->AddChild("?xml");
  list->AddChild("item")->AppendText("one", 3);
  list->AddChild("item")->AppendText("two", 3);
  root.AddChild("after");
  TStr text = root.ToString();
  // The attribute stands eight blanks in: four for the child's depth and four more for an
  // attribute line.
  EXPECT_NE(text.Find("<?xml\n        version=\"1.0\" ?>\n"), -1) << text.CStr();
  EXPECT_NE(text.Find("n=1 -->\n"), -1) << text.CStr();
  // Declarations and comments get no end tag. They are complete in themselves, so a closing
  // "</!--" would match nothing on reading.
  EXPECT_EQ(text.Find("</!--"), -1) << text.CStr();
  EXPECT_EQ(text.Find("</?xml"), -1) << text.CStr();

  TDoc doc(text.CStr());
  TXmlNode* r = doc.First();
  ASSERT_NE(r, nullptr);
  // The three are ?xml, list and after. If a comment or declaration were taken for an open
  // element, the siblings behind it would become its children and this count would drop.
  ASSERT_EQ(r->GetChildCount(), 3) << "siblings after a comment stay in their parent\n" << text.CStr();
  EXPECT_STREQ(r->GetChild(0)->GetName().CStr(), "?xml");
  EXPECT_STREQ(r->GetChild(0)->GetAttribute("version").CStr(), "1.0");
  TXmlNode* l = r->GetChild(1);
  ASSERT_EQ(l->GetChildCount(), 5) << text.CStr();
  EXPECT_STREQ(l->GetChild(0)->GetName().CStr(), "!--");
  EXPECT_STREQ(l->GetChild(0)->GetAttribute("n").CStr(), "1");
  EXPECT_STREQ(l->GetChild(1)->GetName().CStr(), "!DOCTYPE");
  EXPECT_STREQ(l->GetChild(2)->GetName().CStr(), "?xml");
  EXPECT_STREQ(l->GetChild(4)->GetText().CStr(), "two");
  EXPECT_STREQ(r->GetChild(2)->GetName().CStr(), "after");
}

// Reading joins plain text with single blanks, so "a  b", " lead" or a line break come back only
// if the writer protects those blanks. Quotes, "=" and "/" must likewise not be taken for markup.
TEST(XmlTest, WrittenTextAndAttributeValuesReadBackByteForByte) {
  const char* values[] = {
      "He said \"hi\"", "c2VjcmV0=", "n==1", "x = y", "=", "\"", "a=\"b\"", " lead", "trail ", "a  b",
      "   ", "tab\there\nline", "<tag> & </tag>", "&amp; &#65;", "caf\xC3\xA9 \xE2\x82\xAC", "'apos'", "/", "br/",
      "if a == \"b\" then return end",
  };
  for (const char* value : values) {
    TXmlNode root("r");
    TXmlNode* e = root.AddChild("e");
    // The same value goes in as text and as an attribute, because the reader splits the two
    // differently and each needs its own protection.
    e->AppendText(value, (i32)strlen(value));
    e->SetAttribute("v", value);
    TStr text = root.ToString();
    TDoc doc(text.CStr());
    ASSERT_NE(doc.First(), nullptr) << text.CStr();
    TXmlNode* back = doc.First()->FindChild("e");
    ASSERT_NE(back, nullptr) << text.CStr();
    EXPECT_STREQ(back->GetText().CStr(), value) << text.CStr();
    EXPECT_STREQ(back->GetAttribute("v").CStr(), value) << text.CStr();
  }
}

TEST(XmlTest, WhatTheReaderAcceptsIsWrittenSoThatItReadsBackTheSame) {
  // A tag without a name is no element; names and unquoted values that a blank, "=" or
  // "/" would split or turn into an end are written as references.
  struct {
    // Inputs with a NUL byte are built with an explicit length; from a plain literal the string
    // would end at the NUL and the case would test nothing.
    std::string mInput;
    const char* mFirstName;  // of the document's first element, or null for none
  } cases[] = {
      {std::string("<\0>", 3), nullptr},
      {std::string("<\0 x=1>t</\0>", 12), nullptr},
      {std::string("<a><\0/>b</a>", 12), "a"},
      {"<&#47;a x=&#32;/>", "/a"},
      {"<a&#32;b c&#61;d=e/ f=&#47;>", "a b"},
      {"<a/&#47;>t</a/&#47;>", "a//"},
      {"<a x=y&#32;z/>", "a"},
      {std::string("<a f=\0v/>", 9), "a"},  // a value that the NUL ends is empty
  };
  for (const auto& c : cases) {
    TXmlNode root;
    root.LoadBuffer(c.mInput.data(), (i32)c.mInput.size());
    if (!c.mFirstName) {
      // The tag without a name is dropped, and so is the text "t" that it encloses, as far as
      // elements go: the document ends up with no children.
      EXPECT_EQ(root.GetChildCount(), 0) << c.mInput;
      continue;
    }
    ASSERT_GT(root.GetChildCount(), 0) << c.mInput;
    EXPECT_STREQ(root.GetChild(0)->GetName().CStr(), c.mFirstName) << c.mInput;
    // Writes the tree, reads that text and writes it again. The two texts must be equal, so a name
    // such as "a b" that was written without a reference would show up here as a different second
    // text.
    TStr text = root.ToString();
    TXmlNode again;
    again.LoadBuffer(text.CStr(), text.Length());
    EXPECT_STREQ(again.ToString().CStr(), text.CStr()) << c.mInput;
  }
}

TEST(XmlTest, AttributesKeepWhetherTheyWereQuoted) {
  TDoc doc("<a x=1 y=\"two words\" flag z=\"\"/>");
  TXmlNode* a = doc.First();
  ASSERT_NE(a, nullptr);
  // Starts as true so that the check after reading x proves that the call really stored false.
  bool quoted = true;
  EXPECT_STREQ(a->GetAttribute("x", &quoted).CStr(), "1");
  EXPECT_FALSE(quoted);
  EXPECT_STREQ(a->GetAttribute("y", &quoted).CStr(), "two words");
  EXPECT_TRUE(quoted);
  // Counts x, y and z. An empty quoted value still counts as an attribute, unlike the bare "flag".
  EXPECT_EQ(a->GetAttributeCount(), 3) << "a name without \"=\" is forgotten";
  EXPECT_TRUE(a->GetAttribute("z").IsEmpty());
  quoted = false;
  a->GetAttribute("missing", &quoted);
  EXPECT_FALSE(quoted) << "left untouched";
  EXPECT_NE(a->ToString().Find("\n    x=1\n"), -1) << a->ToString().CStr();
}

TEST(XmlTest, DeclarationsCommentsAndSelfClosedElementsHaveNoContent) {
  TDoc doc("<?xml version=\"1.0\"?><!DOCTYPE r><!-- note --><r><br/>text</r>");
  // Four siblings: had the declaration, the DOCTYPE or the comment waited for an end tag, r would
  // sit inside it and the count would be lower.
  ASSERT_EQ(doc.mRoot.GetChildCount(), 4);
  TXmlNode* decl = doc.mRoot.GetChild(0);
  EXPECT_STREQ(decl->GetName().CStr(), "?xml");
  EXPECT_STREQ(decl->GetAttribute("version").CStr(), "1.0");
  EXPECT_FALSE(decl->HasChildren());
  EXPECT_STREQ(doc.mRoot.GetChild(1)->GetName().CStr(), "!DOCTYPE");
  EXPECT_STREQ(doc.mRoot.GetChild(2)->GetName().CStr(), "!--");
  TXmlNode* r = doc.mRoot.GetChild(3);
  // The text after the self-closed br belongs to r, which shows that br was closed at once.
  EXPECT_STREQ(r->GetText().CStr(), "text");
  ASSERT_NE(r->FindChild("br"), nullptr);
  EXPECT_FALSE(r->FindChild("br")->HasChildren());
}

TEST(XmlTest, WriterProducesTheFixedIndentedForm) {
  TXmlNode a("a");
  a.SetAttribute("x", "1");
  a.AppendText("hi", 2);
  a.AddChild("b");
  // Each attribute goes on its own line four blanks in, text is written without indentation, and
  // an element without content still gets a separate end tag.
  EXPECT_STREQ(a.ToString().CStr(), "<a\n    x=\"1\">\nhi\n    <b>\n    </b>\n</a>\n");
  // Setting an existing name replaces its value, here from a number, so the attribute count stays
  // at one.
  a.SetAttribute("x", 7);
  EXPECT_STREQ(a.GetAttribute("x").CStr(), "7");
  EXPECT_EQ(a.GetAttributeCount(), 1);
}

TEST(XmlTest, EscapedTextReadsBackAsTheSameBytes) {
  const char* texts[] = {"a<b", "x & y > \"z\" 'w'", "caf\xc3\xa9", "tab\there"};
  // Escaping works byte by byte: C3 and A9 become 195 and 169, not the one character number 233.
  // The reader must therefore turn such a pair back into two bytes.
  EXPECT_STREQ(TXmlNode::EscapeXml("\xc3\xa9<").CStr(), "&#195;&#169;&lt;");
  for (const char* text : texts) {
    TXmlNode n("n");
    n.SetAttribute("v", text);
    std::string out = n.ToString().CStr();
    TDoc doc(out);
    ASSERT_NE(doc.First(), nullptr) << out;
    EXPECT_STREQ(doc.First()->GetAttribute("v").CStr(), text) << out;
  }
  TXmlNode t("t");
  t.AppendText("1 < 2", 5);
  TDoc doc(t.ToString().CStr());
  ASSERT_NE(doc.First(), nullptr);
  EXPECT_STREQ(doc.First()->GetText().CStr(), "1 < 2");
  EXPECT_FALSE(doc.First()->HasChildren()) << "an escaped '<' never starts a tag";
}

TEST(XmlTest, ParseElementMeasuresTheFirstDocument) {
  std::string first = "<a x=\"1\"><b>t</b></a>";
  std::string both = first + "<c></c>";
  TXmlNode n;
  // The result is the number of bytes used: 9 for the start tag, 8 for the b element and 4 for the
  // end tag make 21, so the second document would start at offset 21.
  EXPECT_EQ(n.ParseElement(both.data(), (i32)both.size(), false), (i32)first.size());
  TXmlNode head;
  // With the last argument true, parsing stops after the start tag, which is 9 bytes long.
  EXPECT_EQ(head.ParseElement(both.data(), (i32)both.size(), true), (i32)std::string("<a x=\"1\">").size());
  TXmlNode cutTag;
  // A buffer that ends inside a tag gives 0, but one that ends in the text of an open element
  // counts as fully used, 12 bytes in the next case.
  EXPECT_EQ(cutTag.ParseElement("<a><b x=", 8, false), 0);
  TXmlNode cutText;
  EXPECT_EQ(cutText.ParseElement("<a>some text", 12, false), 12);
}

TEST(XmlTest, IterationVisitsChildrenAndAttributesInOrder) {
  TDoc doc("<r a=\"1\" b=\"2\"><x/><y/></r>");
  TXmlNode* r = doc.First();
  ASSERT_NE(r, nullptr);
  std::string seen;
  TStr name, value;
  TXmlNode* child;
  // The position is kept in the node, not in the caller, so each loop needs its Begin call first
  // and two loops over the same children of one node would disturb each other.
  r->BeginChildren();
  while (r->NextChild(&name, &child)) seen += name.CStr();
  r->BeginAttributes();
  while (r->NextAttribute(&name, &value)) seen += std::string(name.CStr()) + value.CStr();
  EXPECT_EQ(seen, "xya1b2");
  EXPECT_STREQ(r->GetChildText("missing").CStr(), "");
  // Clear also removes the node's own name, not just its children.
  r->Clear();
  EXPECT_FALSE(r->HasChildren());
  EXPECT_TRUE(r->GetName().IsEmpty());
}

TEST(XmlTest, NestingBeyondTheLimitFailsClearly) {
  std::string deep;
  for (int i = 0; i < kXmlMaxDepth + 10; ++i) deep += "<d>";
  TXmlNode n;
  EXPECT_FALSE(n.LoadBuffer(deep.data(), (i32)deep.size()));
  EXPECT_EQ(n.ParseElement(deep.data(), (i32)deep.size(), false), 0);
  std::string fine;
  // These elements are never closed, yet LoadBuffer accepts them, so the failure above comes from
  // the depth alone and not from the missing end tags.
  for (int i = 0; i < kXmlMaxDepth - 1; ++i) fine += "<d>";
  TXmlNode ok;
  EXPECT_TRUE(ok.LoadBuffer(fine.data(), (i32)fine.size()));
}

TEST(XmlTest, MalformedMarkupNeverReadsPastItsBuffer) {
  // Each input is copied to a buffer of exactly its length, so the sanitizer sees any
  // read past it.
  const char* inputs[] = {"<",      "<a",        "<a x=",      "<a x=\"",    "</",  "<a>&#",
                          "<a>&#1", "\xc3",      "<a>\xf0",    "<a \xe2\x82", "\"",   "<a/",
                          "=<>",    "<!--",      "<a>&amp",    "<?xml"};
  for (const char* input : inputs) {
    // The copy leaves out the literal's closing NUL, so even a read of one byte too many leaves
    // the buffer.
    std::vector<char> buffer(input, input + strlen(input));
    TXmlNode n;
    n.LoadBuffer(buffer.data(), (i32)buffer.size());
    TXmlNode m;
    m.ParseElement(buffer.data(), (i32)buffer.size(), false);
  }
  // Nothing is expected of the results; the test only fails if a read goes wrong visibly, by a
  // crash or a sanitizer report.
  SUCCEED();
}

TEST(XmlTest, APackedDocumentParsesExactlyItsStatedBytes) {
  std::string zxml = BuildZxml("<r>packed</r>");
  TXmlNode n;
  // LoadBuffer tells packed from plain data by the content, so callers use the same call for both.
  ASSERT_TRUE(n.LoadBuffer(zxml.data(), (i32)zxml.size()));
  ASSERT_NE(n.FindChild("r"), nullptr);
  EXPECT_STREQ(n.FindChild("r")->GetText().CStr(), "packed");
}

TEST_F(TFileTest, DamagedPackedDocumentsFailWithALogLine) {
  std::string text = "<r>packed text</r>";
  std::string good = BuildZxml(text);
  std::string flipped = good;
  // XOR with a value other than zero always changes the byte, whatever the packer wrote there.
  flipped[14] ^= 0x55;
  struct {
    const char* mWhat;
    std::string mBytes;
    // Each kind of damage has its own message. A packed size of 0xFFFFFFF8 plus 8 or more wraps
    // round to a small number in 32 bits, so a plain sum would let it pass. The text is 18 bytes
    // long, so the stated unpacked sizes 5 and 25 are both wrong, one each way.
    const char* mLogged;
  } cases[] = {
      {"header cut", good.substr(0, 10), "too short"},
      {"packed size past the block", BuildZxml(text, 1000), "reaches past"},
      {"packed size wraps", BuildZxml(text, 0xFFFFFFF8u), "reaches past"},
      {"stream cut", good.substr(0, good.size() - 3), "reaches past"},
      {"unpacked size too small", BuildZxml(text, -1, 5), "damaged"},
      {"unpacked size too large", BuildZxml(text, -1, text.size() + 7), "damaged"},
      {"unpacked size above the cap", BuildZxml(text, -1, 0xFFFFFFFFu), "limit"},
      {"corrupt stream", flipped, "damaged"},
  };
  for (const auto& c : cases) {
    // The log grows from case to case and several cases expect "damaged", so the search starts
    // where the log ended before this one.
    size_t before = LogText().size();
    TXmlNode n;
    std::vector<char> buffer(c.mBytes.begin(), c.mBytes.end());
    EXPECT_FALSE(n.LoadBuffer(buffer.data(), (i32)buffer.size())) << c.mWhat;
    // A failed load must not leave a partly read tree behind.
    EXPECT_FALSE(n.HasChildren()) << c.mWhat;
    EXPECT_NE(LogText().find(c.mLogged, before), std::string::npos) << c.mWhat << ": " << LogText();
  }
}

TEST_F(TFileTest, LoadFileReadsPlainAndPackedFilesThroughTheNameSpace) {
  WriteBytes(Path("assets/plain.xml"), "<settings><a>1</a></settings>");
  WriteBytes(Path("assets/packed.xml"), BuildZxml("<settings><b>2</b></settings>"));
  WriteBytes(Path("assets/bad.xml"), BuildZxml("<x/>", 999));
  MountFolder("assets", TStr());
  TXmlNode plain, packed, bad, missing;
  ASSERT_TRUE(plain.LoadFile("plain.xml"));
  EXPECT_STREQ(plain.FindChild("settings")->GetChildText("a").CStr(), "1");
  // The file was written as packed.xml, so this also checks that the lookup ignores case.
  ASSERT_TRUE(packed.LoadFile("Packed.xml"));
  EXPECT_STREQ(packed.FindChild("settings")->GetChildText("b").CStr(), "2");
  EXPECT_FALSE(bad.LoadFile("bad.xml"));
  // A child put in beforehand shows whether the failed load cleared the node.
  missing.AddChild("kept");
  EXPECT_FALSE(missing.LoadFile("missing.xml"));
  EXPECT_EQ(missing.GetChildCount(), 1) << "an unreadable file leaves the node unchanged";
}

TEST_F(TFileTest, LoadFileReadsAPackedDocumentFromAPack) {
  std::string packedXml = BuildZxml("<p>in pack</p>");
  WriteBytes(Path("assets/x.qop"), BuildPack({{"doc.xml", packedXml}, {"plain.xml", "<q>t</q>"}}));
  MountFolder("assets", TStr());
  TXmlNode a, b;
  ASSERT_TRUE(a.LoadFile("doc.xml"));
  // The pack's name is not part of the path: doc.xml is found directly. The node is the document,
  // so "p" is looked up as its child.
  EXPECT_STREQ(a.GetChildText("p").CStr(), "in pack");
  ASSERT_TRUE(b.LoadFile("plain.xml"));
  EXPECT_STREQ(b.GetChildText("q").CStr(), "t");
}

}  // namespace
