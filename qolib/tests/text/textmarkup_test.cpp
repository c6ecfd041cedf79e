/*
 * Checks the low-level markup functions on plain byte strings, without a font or a layout. They
 * build on each other: characters are decoded and unescaped, a tag is first normalised into a
 * fixed buffer, and the tag and attribute lookups then work on that normalised text. Colour and
 * integer parsing take the attribute values found there.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/text/textmarkup.h"

// The index is left on the last byte of the sequence, so it moves by the continuation bytes only
// and the caller still has to step past the character. For E2 82 AC it moves by 2, and the bits 2,
// 02 and 2C combine to 0x20AC.
TEST(TextMarkup, DecodeUtf8CombinesSequencesAndStopsAtTheTerminator)
{
	struct { const char* bytes; u32 code; i32 advance; } cases[] = {
		{"A", 65, 0},
		{"\xC3\xA9", 0xE9, 1},
		{"\xE2\x82\xAC", 0x20AC, 2},
		{"\xF0\x9F\x98\x80", 0x1F600, 3},
		{"\x80", 0x80, 0},            // a stray continuation byte is its own code point
		{"\xE2\x82", 0xE2, 0},        // cut short: the lead byte alone, nothing past the end read
		{"\xF0\x9F", 0xF0, 0},
		{"\xC3", 0xC3, 0},
	};
	for (auto c : cases) {
		std::string s(c.bytes);  // a heap copy, so ASan sees any read past the terminator
		i32 index = 0;
		EXPECT_EQ(DecodeUtf8(reinterpret_cast<const u8*>(s.c_str()), &index), c.code) << "bytes " << c.bytes;
		EXPECT_EQ(index, c.advance) << "bytes " << c.bytes;
	}
}

TEST(TextMarkup, BackslashTakesTheNextCharacter)
{
	const char* text = "\\<a\\";
	const u8* t = reinterpret_cast<const u8*>(text);
	u32 code;
	// The result is the index of the next character to read: the backslash and "<" together take
	// two bytes.
	EXPECT_EQ(NextMarkupChar(t, 4, 0, &code), 2);
	EXPECT_EQ(code, static_cast<u32>('<'));
	EXPECT_EQ(NextMarkupChar(t, 4, 2, &code), 3);
	EXPECT_EQ(NextMarkupChar(t, 4, 3, &code), 4) << "a trailing backslash is itself";
	EXPECT_EQ(code, static_cast<u32>('\\'));
}

TEST(TextMarkup, NormalizeTagDropsSpacesAndLowersAllButValues)
{
	struct { const char* text; const char* tag; i32 consumed; } cases[] = {
		{"<B>x", "<b>", 3},
		{"< FONT Size = '32' Face='Arial' >rest", "<fontsize='32'face='Arial'>", 33},
		{"<a id=\"Two Words\">", "<aid=\"Two Words\">", 18},
		{"<br pad=\"4\"/>", "<brpad=\"4\"/>", 13},
		{"<b", "", 0},
		{"b>", "", 0},
		{"", "", 0},
	};
	for (auto c : cases) {
		char out[kTagTextSize];
		EXPECT_EQ(NormalizeTag(c.text, out), c.consumed) << c.text;
		EXPECT_STREQ(out, c.tag) << c.text;
	}
}

TEST(TextMarkup, NormalizeTagWritesAtMost128Characters)
{
	std::string longTag = "<" + std::string(300, 'x') + ">";
	char out[kTagTextSize];
	// The whole tag is consumed, 1 + 300 + 1 characters, although the output stops at 128;
	// otherwise the rest of a long tag would show up as text.
	EXPECT_EQ(NormalizeTag(longTag.c_str(), out), 302);
	EXPECT_EQ(std::string(out).size(), 128u);
}

TEST(TextMarkup, TagIsIsAPrefixTestAndAttributesMustBeQuoted)
{
	EXPECT_TRUE(TagIs("<br>", "br"));
	// Because "b" also matches a br tag, code that tells tags apart has to test the longer name
	// before the shorter one.
	EXPECT_TRUE(TagIs("<br>", "b"));
	EXPECT_FALSE(TagIs("<b>", "br"));
	EXPECT_TRUE(TagIs("</center>", "/center"));

	char value[kTagTextSize];
	struct { const char* tag; const char* name; bool found; const char* value; } cases[] = {
		{"<fontsize='32'color=\"#FF0000\">", "size", true, "32"},
		{"<fontsize='32'color=\"#FF0000\">", "color", true, "#FF0000"},
		{"<fontsize=32>", "size", false, ""},
		{"<fontsize='32>", "size", false, ""},
		{"<font>", "face", false, ""},
		{"<aid='Two Words'>", "id", true, "Two Words"},
	};
	for (auto c : cases) {
		EXPECT_EQ(GetTagAttribute(c.tag, c.name, value), c.found) << c.tag << " " << c.name;
		EXPECT_STREQ(value, c.value) << c.tag << " " << c.name;
	}
}

TEST(TextMarkup, ColoursAreHexWithOptionalHashAndOptionalAlpha)
{
	struct { const char* text; bool allowAlpha; u32 r, g, b, a; } cases[] = {
		{"#FF0000", true, 255, 0, 0, 255},
		{"00ff80", false, 0, 255, 128, 255},
		{"FF000080", true, 255, 0, 0, 128},
		{"#FF000080", true, 255, 0, 0, 128},
		{"#11223344", false, 0x11, 0x22, 0x33, 255},
	};
	for (auto c : cases) {
		TColor colour;
		ASSERT_TRUE(ParseMarkupColor(c.text, c.allowAlpha, &colour)) << c.text;
		TColor expected;
		expected.SetBytes(c.r, c.g, c.b, c.a);
		EXPECT_EQ(colour, expected) << c.text;
	}
	// A failed parse must leave the output as it was, so callers can fill in a default beforehand.
	TColor unchanged(0.5f, 0.5f, 0.5f, 0.5f), colour = unchanged;
	EXPECT_FALSE(ParseMarkupColor("#zz", true, &colour));
	EXPECT_EQ(colour, unchanged);
}

TEST(TextMarkup, IntegersAreDecimalAndSaturate)
{
	// Digits are read up to the first other character; text without leading digits gives 0, and a
	// value past the 32-bit range stops at its largest number.
	EXPECT_EQ(ParseMarkupInt("32"), 32);
	EXPECT_EQ(ParseMarkupInt("-7px"), -7);
	EXPECT_EQ(ParseMarkupInt("abc"), 0);
	EXPECT_EQ(ParseMarkupInt("99999999999"), 2147483647);
}
