/*
 * Checks how marked-up text is split into lines and runs, and what positions, sizes, colours and
 * links these get. Make lays the text out at once, so globals and settings that affect the result
 * have to be set before it is called. Most numbers follow from the test font at size 50: the pen
 * moves in quarter pixels, a character advances by 40 quarters, and the first glyph of a line adds
 * 4 more. A text of n characters thus ends at (4 + 40n) / 4 pixels. A tag ends the current run, so
 * text that opens with a tag has an empty run at index 0.
 */
#include <cmath>

#include "layoutfixture.h"

namespace {

TColor Bytes(u32 r, u32 g, u32 b, u32 a)
{
	TColor c;
	c.SetBytes(r, g, b, a);
	return c;
}

}  // namespace

TEST_F(LayoutTest, EmptyTextHasNoLines)
{
	TTextLayout* l = Make("");
	EXPECT_EQ(l->GetLineCount(), 0);
	EXPECT_EQ(l->GetLeft(), 0);
	EXPECT_EQ(l->GetTotalHeight(), 0);
	EXPECT_EQ(l->GetBottomScrollLine(1.0f, 0), 0);
}

TEST_F(LayoutTest, OneLineMeasuresAdvancesFromTheFirstInk)
{
	TTextLayout* l = Make("abc");
	ASSERT_EQ(l->GetLineCount(), 1);
	const TTextLine& line = l->GetLine(0);
	ASSERT_EQ(line.runs.size(), 1u);
	const TTextRun& run = line.runs[0];
	EXPECT_FLOAT_EQ(run.scale, 1.0f);
	EXPECT_EQ(run.size, 50);
	// The italic test below gives a top of 120, which leaves 30 for the margin above.
	EXPECT_EQ(run.ascent, 150) << "(top + margin above) x scale";
	EXPECT_EQ(run.x, 0);
	EXPECT_EQ(run.xEnd, 31) << "3 advances of 40 plus the 4 quarters of the first glyph";
	EXPECT_EQ(line.height, 50);
	EXPECT_EQ(line.ascent, 150);
	EXPECT_EQ(line.x, 0);
	EXPECT_FLOAT_EQ(line.xOffset, 1.5f);
	EXPECT_EQ(l->GetTotalHeight(), 50);
}

TEST_F(LayoutTest, BackslashShowsTheNextCharacter)
{
	TTextLayout* l = Make("a\\<b");
	ASSERT_EQ(l->GetLineCount(), 1);
	ASSERT_EQ(l->GetLine(0).runs.size(), 1u);
	// The run's text is the source range with the backslash still in it, while the width counts
	// only the glyphs shown.
	EXPECT_EQ(RunText(l, l->GetLine(0).runs[0]), "a\\<b");
	EXPECT_EQ(l->GetLine(0).runs[0].xEnd, 31) << "three glyphs: a, <, b";
}

TEST_F(LayoutTest, FontTagChangesSizeAndColourUntilItCloses)
{
	TTextLayout* l = Make("<font size='32' color='#FF0000'>big</font> small", 1000, 1000, 0, 20);
	ASSERT_EQ(l->GetLineCount(), 1);
	const TTextLine& line = l->GetLine(0);
	ASSERT_EQ(line.runs.size(), 3u);
	EXPECT_EQ(RunText(l, line.runs[1]), "big");
	EXPECT_EQ(line.runs[1].size, 32);
	EXPECT_EQ(line.runs[1].colour, Bytes(255, 0, 0, 255));
	EXPECT_EQ(RunText(l, line.runs[2]), " small");
	EXPECT_EQ(line.runs[2].size, 20);
	EXPECT_EQ(line.runs[2].colour, TColor(0, 0, 0, 1));
	// The tallest run sets the line height: 32 from the tag against 20 for the rest.
	EXPECT_EQ(line.height, 32);
}

TEST_F(LayoutTest, MarkupColoursTakeAlphaOnlyInFontTags)
{
	// Eight digits are red, green, blue and alpha, so 80 at the end gives 128. A link tag reads
	// the same form but stays opaque, and a link without a colour takes the font colour in force.
	// The run index is the number of tags before the text.
	struct { const char* text; i32 run; bool link; TColor expected; } cases[] = {
		{"<font color='FF000080'>a", 1, false, Bytes(255, 0, 0, 128)},
		{"<font color='#FF000080'>a", 1, false, Bytes(255, 0, 0, 128)},
		{"<font color='#00FF00'>a", 1, false, Bytes(0, 255, 0, 255)},
		{"<a id='x' color='#11223344'>a", 1, true, Bytes(0x11, 0x22, 0x33, 255)},
		{"<font color='#0000FF'><a id='x'>a", 2, true, Bytes(0, 0, 255, 255)},
	};
	for (auto& c : cases) {
		TTextLayout* l = Make(c.text);
		ASSERT_EQ(l->GetLineCount(), 1) << c.text;
		// The checked at() makes a missing run fail the test instead of reading past the vector.
		const TTextRun& run = l->GetLine(0).runs.at(c.run);
		EXPECT_EQ(c.link ? run.linkColour : run.colour, c.expected) << c.text;
	}
	TTextLayout* outline = Make("<outline color='#11223344'>a</outline>b");
	const auto& runs = outline->GetLine(0).runs;
	EXPECT_EQ(runs[1].outlineColour, Bytes(0x11, 0x22, 0x33, 255));
	EXPECT_FLOAT_EQ(runs[1].outlineSize, 2.0f) << "size 2 when absent";
	EXPECT_FLOAT_EQ(runs[2].outlineSize, 0.0f);
	EXPECT_EQ(runs[2].outlineColour, TColor());
	EXPECT_FLOAT_EQ(Make("<outline size='3'>a")->GetLine(0).runs[1].outlineSize, 3.0f);
}

TEST_F(LayoutTest, SwitchTagsMarkTheirRuns)
{
	TTextLayout* l = Make("<b>a</b><i>b</i><u>c</u>d<cursor>e");
	ASSERT_EQ(l->GetLineCount(), 1);
	std::vector<std::string> bold, italic, underline, cursor;
	for (const TTextRun& r : l->GetLine(0).runs) {
		if (RunText(l, r).empty())
			continue;
		if (r.bold) bold.push_back(RunText(l, r));
		if (r.italic) italic.push_back(RunText(l, r));
		if (r.underline) underline.push_back(RunText(l, r));
		// The cursor tag marks the run it ends, so the flag lands on the text before the tag, "d",
		// not on "e".
		if (r.cursor) cursor.push_back(RunText(l, r));
	}
	EXPECT_EQ(bold, std::vector<std::string>{"a"});
	EXPECT_EQ(italic, std::vector<std::string>{"b"});
	EXPECT_EQ(underline, std::vector<std::string>{"c"});
	EXPECT_EQ(cursor, std::vector<std::string>{"d"});
}

TEST_F(LayoutTest, ItalicRunsShiftThePenWhereTheSlantChanges)
{
	TTextLayout* l = Make("<i>a</i>b");
	const auto& runs = l->GetLine(0).runs;
	ASSERT_EQ(runs.size(), 3u);
	// Turning italic on moves by scale / 3 x bottom (40 / 3 quarters).
	EXPECT_EQ(runs[1].x, 3);
	// a: 40 + 4; off again: + top / 3 = 40.
	EXPECT_EQ(runs[2].x, static_cast<i32>(std::lround(40.0 / 3 + 44 + 40)) / 4);
}

// Two characters end at 21 and a third would end at 31, past the width of 30, so eight characters
// make four lines. In a width of 5 even one character is too wide, but it is kept, since a line
// that took nothing would never get through the text.
TEST_F(LayoutTest, LongWordBreaksBeforeTheOverflowingCharacter)
{
	TTextLayout* l = Make("abcdefgh", 30);
	ASSERT_EQ(l->GetLineCount(), 4);
	for (i32 i = 0; i < 4; ++i)
		EXPECT_EQ(RunText(l, l->GetLine(i).runs.back()), std::string("abcdefgh").substr(2 * i, 2)) << "line " << i;

	TTextLayout* narrow = Make("abc", 5);
	EXPECT_EQ(narrow->GetLineCount(), 3) << "the first character of a line always stays";
}

TEST_F(LayoutTest, LegacyWrapKeepsTheOverflowingCharacter)
{
	// Set before Make, which does the wrapping. The character that crosses the limit now stays on
	// its line, giving "abc", "def" and "gh".
	gLegacyLineWrap = 1;
	TTextLayout* l = Make("abcdefgh", 30);
	ASSERT_EQ(l->GetLineCount(), 3);
	EXPECT_EQ(RunText(l, l->GetLine(0).runs.back()), "abc");
}

TEST_F(LayoutTest, SpriteRenderFollowsTheSettingAtConstruction)
{
	struct TCase {
		const char* value;
		bool on;
	} cases[] = {{nullptr, false}, {"0", false}, {"", false}, {"-1", false}, {"1", true}, {"2", true}};
	for (const TCase& c : cases) {
		if (c.value)
			gSettings["textspriterender"] = c.value;
		else
			gSettings.erase("textspriterender");
		EXPECT_EQ(Make("a")->GetSpriteRender(), c.on) << "value: " << (c.value ? c.value : "(absent)");
	}
	// The last case left the setting at "2", so this layout starts with sprite rendering on; the
	// change that follows must not reach it.
	TTextLayout* before = Make("a");
	gSettings["textspriterender"] = "0";
	EXPECT_TRUE(before->GetSpriteRender()) << "a layout keeps what it was made with";
}

// "aaa bbb " ends at 81 and the first "c" would end at 91, past 90. The line is cut back to the
// last space, which belongs to neither line, so the first ends at (4 + 7 x 40) / 4 = 71.
TEST_F(LayoutTest, WrapReturnsToTheLastSpace)
{
	TTextLayout* l = Make("aaa bbb ccc", 90);
	ASSERT_EQ(l->GetLineCount(), 2);
	EXPECT_EQ(RunText(l, l->GetLine(0).runs.back()), "aaa bbb");
	EXPECT_EQ(l->GetLine(0).runs.back().xEnd, 71);
	EXPECT_EQ(RunText(l, l->GetLine(1).runs.back()), "ccc");
}

// "aaa bbb" ends at 71. At size 100 each "c" advances by 20, so the second one would reach 111,
// past 100, and the line goes back to the space. The bold and font runs after it are removed, and
// the second line gets its style from reading those tags again.
TEST_F(LayoutTest, WrapDropsRunsAfterTheSpaceAndParsesTheirTagsAgain)
{
	TTextLayout* l = Make("aaa <b>bbb<font size='100'>ccc", 100);
	ASSERT_EQ(l->GetLineCount(), 2);
	const TTextLine& first = l->GetLine(0);
	EXPECT_EQ(RunText(l, first.runs.back()), "aaa");
	EXPECT_EQ(first.height, 50) << "the dropped big run does not count";
	const TTextLine& second = l->GetLine(1);
	std::string text;
	for (const TTextRun& r : second.runs)
		text += RunText(l, r);
	EXPECT_EQ(text, "bbbccc");
	EXPECT_TRUE(second.runs.back().bold);
	EXPECT_EQ(second.runs.back().size, 100);
}

TEST_F(LayoutTest, AlignmentTagsEndTheLineAndApplyToTheFollowingLines)
{
	TTextLayout* l = Make("ab<center>cd</center>ef", 200);
	ASSERT_EQ(l->GetLineCount(), 3);
	EXPECT_EQ(l->GetLine(0).x, 0) << "the line before the tag keeps its alignment";
	EXPECT_EQ(l->GetLine(1).x, 100);
	// The line x is the anchor in the box and xOffset shifts the text from it. "ab" and "cd" are
	// each (4 + 80) / 4 = 21 wide: centring takes off half of that, right alignment all of it, and
	// the 1.5 is added in each case.
	EXPECT_FLOAT_EQ(l->GetLine(1).xOffset, -21 / 2.0f + 1.5f);
	EXPECT_EQ(l->GetLine(2).x, 0);

	TTextLayout* right = Make("ab", 200, 100, kTextRight);
	EXPECT_EQ(right->GetLine(0).x, 199);
	EXPECT_FLOAT_EQ(right->GetLine(0).xOffset, -21 + 1.5f);

	TTextLayout* both = Make("ab<right>cd<left>ef</left>gh", 200, 100, kTextCenter);
	ASSERT_EQ(both->GetLineCount(), 4);
	EXPECT_EQ(both->GetLine(0).x, 100);
	EXPECT_EQ(both->GetLine(1).x, 199);
	EXPECT_EQ(both->GetLine(2).x, 0);
	// Closing the left tag goes back to the enclosing right alignment, not to the layout's own
	// centring.
	EXPECT_EQ(both->GetLine(3).x, 199);
}

TEST_F(LayoutTest, LineBreaksCountTheirRunHeightAndPad)
{
	TTextLayout* l = Make("a<br><br pad='5'>b");
	ASSERT_EQ(l->GetLineCount(), 3);
	EXPECT_EQ(l->GetLine(1).height, 55) << "an empty line has the font's height, plus pad";
	// 50 for "a", 55 for the padded empty line and 50 for "b".
	EXPECT_EQ(l->GetTotalHeight(), 155);

	TTextLayout* p = Make("a</p>b\ncd");
	EXPECT_EQ(p->GetLineCount(), 3);

	TTextLayout* aligned = Make("<center>ab");
	// The tag ends a line even at the very start of the text, so an empty line comes before "ab".
	ASSERT_EQ(aligned->GetLineCount(), 2);
	EXPECT_EQ(aligned->GetLine(0).height, 0) << "an alignment tag alone adds no height";
}

TEST_F(LayoutTest, TabMovesThePenFromTheLineStart)
{
	TTextLayout* l = Make("a<tab pos='100'>b");
	const auto& runs = l->GetLine(0).runs;
	ASSERT_EQ(runs.size(), 2u);
	// The position is kept in quarters, 100 x 4 = 400, on the run that the tag ends. The pen is
	// set to it rather than moved by it: "b" starts at 100, not at 11 + 100.
	EXPECT_EQ(runs[0].tab, 400);
	EXPECT_EQ(runs[1].x, 100);
	EXPECT_EQ(runs[1].xEnd, 110);
}

TEST_F(LayoutTest, MissingGlyphsFallBackToTheDefaultFont)
{
	// The literal is split because "b" is a hex digit and would otherwise be read as part of the
	// escape before it.
	TTextLayout* l = Make("a\xC3\xA9" "b");
	const auto& runs = l->GetLine(0).runs;
	ASSERT_EQ(runs.size(), 3u);
	TMiniVecFont* face = GetFont("test.mvec");
	TMiniVecFont* fallback = GetFont("fonts/default.mvec");
	EXPECT_EQ(runs[0].font, face);
	EXPECT_EQ(runs[0].fallbackFont, nullptr);
	EXPECT_EQ(runs[1].font, fallback);
	// A fallback run remembers the face it stands in for, and the next character found in that
	// face starts a new run with it again.
	EXPECT_EQ(runs[1].fallbackFont, face);
	EXPECT_EQ(RunText(l, runs[1]), "\xC3\xA9");
	EXPECT_EQ(runs[2].font, face);
	EXPECT_EQ(runs[2].xEnd, (4 + 40 + 80 + 40) / 4);
}

TEST_F(LayoutTest, CharactersInNoFontTakeNoRoomAndCutSequencesAreSafe)
{
	TTextLayout* l = Make("a\xE2\x82\xAC" "b");  // the euro sign is in neither font
	// Only "a" and "b" count: (4 + 80) / 4 = 21.
	EXPECT_EQ(l->GetLine(0).runs.back().xEnd, 21);
	TTextLayout* cut = Make("a\xE2\x82");
	EXPECT_EQ(cut->GetLineCount(), 1);
}

TEST_F(LayoutTest, UnknownAndUnclosedTagsAreHandledAsTextOrIgnored)
{
	// A closed tag with an unknown name is dropped, whereas a "<" with no ">" after it stays as
	// ordinary text and switches nothing on.
	TTextLayout* l = Make("a<zzz>b");
	std::string text;
	for (const TTextRun& r : l->GetLine(0).runs)
		text += RunText(l, r);
	EXPECT_EQ(text, "ab");
	TTextLayout* open = Make("a<b");
	EXPECT_EQ(RunText(open, open->GetLine(0).runs[0]), "a<b");
	EXPECT_FALSE(open->GetLine(0).runs[0].bold);
}

TEST_F(LayoutTest, DeepNestingIgnoresPushesPastTheStacksAndStaysBalanced)
{
	std::string text;
	for (i32 i = 0; i < 40; ++i)
		text += "<font size='10'><center>";
	text += "a";
	// The font tags close before the center tags although they were opened before them, so each
	// kind has to unwind on its own.
	for (i32 i = 0; i < 40; ++i)
		text += "</font></center>";
	text += "b";
	TTextLayout* l = Make(text.c_str(), 200);
	const TTextLine& last = l->GetLine(l->GetLineCount() - 1);
	EXPECT_EQ(last.runs.back().size, 50) << "all pops return to the base font";
	EXPECT_EQ(last.x, 0) << "and to the layout's alignment";
	bool sawSmall = false;
	for (i32 i = 0; i < l->GetLineCount(); ++i)
		for (const TTextRun& r : l->GetLine(i).runs)
			sawSmall |= RunText(l, r) == "a" && r.size == 10;
	// Shows that the nested size did take effect, so the checks above do not pass merely because
	// the tags were ignored.
	EXPECT_TRUE(sawSmall);
}

TEST_F(LayoutTest, VerticalPlacementFollowsTheFlags)
{
	// The text is 2 x 50 = 100 high in a box of 200. Centring anchors at 100 and moves up by half
	// the text, to 50; bottom alignment anchors at 200 and moves up by all of it, to 100.
	struct { u32 flags; i32 top; f32 yOffset; } cases[] = {
		{0, 0, 0.0f}, {kTextCenterVertical, 100, -50.0f}, {kTextBottom, 200, -100.0f},
	};
	for (auto c : cases) {
		TTextLayout* l = Make("a<br>b", 100, 200, c.flags);
		EXPECT_EQ(l->GetTop(), c.top) << "flags " << c.flags;
		EXPECT_FLOAT_EQ(l->GetYOffset(), c.yOffset) << "flags " << c.flags;
	}
}

TEST_F(LayoutTest, BottomScrollLineShowsTheEndOfTheText)
{
	TTextLayout* l = Make("a<br>b<br>c<br>d<br>e", 100, 25, 0, 10);
	ASSERT_EQ(l->GetLineCount(), 5);
	EXPECT_EQ(l->GetBottomScrollLine(1.0f, 0), 3);
	EXPECT_EQ(l->GetBottomScrollLine(0.5f, 0), 0) << "everything fits";
	EXPECT_EQ(l->GetBottomScrollLine(1.0f, 5), 4) << "spacing counts per line";
	EXPECT_EQ(Make("a", 100, 25, 0, 10)->GetBottomScrollLine(1.0f, 0), 0);
}

TEST_F(LayoutTest, ExtentsCoverTheLinesFromTheFirstLineShown)
{
	TTextLayout* l = Make("abc<br>a");
	TRect r;
	l->GetExtents(r, 1.0f);
	// The offset of 1.5 is added and the fraction cut: left is 1 and right is 31 + 1.5 = 32.5,
	// giving 32. Once only "a" is left, right is 11 + 1.5 = 12.5, giving 12.
	EXPECT_EQ(r, TRect(1, 0, 32, 100));
	l->SetFirstLine(1.0f);
	l->GetExtents(r, 1.0f);
	EXPECT_EQ(r.right, 12);
}

TEST_F(LayoutTest, LinksAreFoundUnderAPointAndHoverChangesAreReported)
{
	TTextLayout* l = Make("<a id='go' color='#00FF00'>ab</a>cd");
	EXPECT_STREQ(l->GetLinkAt(TPoint(5, 10), 0).CStr(), "go");
	EXPECT_STREQ(l->GetLinkAt(TPoint(30, 10), 0).CStr(), "");
	EXPECT_STREQ(l->GetLinkAt(TPoint(5, 60), 0).CStr(), "");
	const auto& runs = l->GetLine(0).runs;
	EXPECT_EQ(runs[2].linkId, TStr(""));
	EXPECT_EQ(runs[2].linkColour, TColor(0, 0, 0, 1)) << "the font colour after </a>";

	TPoint on(5, 10), off(30, 10);
	// The return value reports a change, not a hit: entering the link and leaving it give true,
	// while staying on it or staying off it gives false.
	EXPECT_TRUE(l->UpdateHoverLink(&on, 0));
	EXPECT_STREQ(l->GetHoverLink().CStr(), "go");
	EXPECT_FALSE(l->UpdateHoverLink(&on, 0));
	EXPECT_TRUE(l->UpdateHoverLink(&off, 0));
	EXPECT_FALSE(l->UpdateHoverLink(nullptr, 0));
}

TEST_F(LayoutTest, RotationSnapsToExactlyUpright)
{
	TTextLayout* l = Make("a");
	l->SetRotation(360.0f, 3, 4);
	// Compared exactly on purpose: the sine of 360 degrees computed in floats is not quite 0, so
	// full turns need to be snapped. The 90 degree case allows a tolerance for the cosine.
	EXPECT_EQ(l->GetCos(), 1.0f);
	EXPECT_EQ(l->GetSin(), 0.0f);
	l->SetRotation(90.0f, 0, 0);
	EXPECT_NEAR(l->GetCos(), 0.0f, 1e-6);
	EXPECT_FLOAT_EQ(l->GetSin(), 1.0f);
}

TEST_F(LayoutTest, SettersLayOutAgainAndEmptyFontNameMeansBuiltIn)
{
	TTextLayout* l = Make("ab");
	// No separate layout call follows the setters, so each of them must have rebuilt the lines
	// before it returned.
	l->SetFontSize(100);
	EXPECT_EQ(l->GetLine(0).height, 100);
	l->SetText(TStr("ab<br>cd"));
	EXPECT_EQ(l->GetLineCount(), 2);
	l->SetFont(nullptr);
	EXPECT_STREQ(l->GetFontName().CStr(), "__DEFAULT");
	EXPECT_EQ(l->GetLine(0).runs[0].font, GetFont("__DEFAULT"));
	l->SetOverwrite(true);
	l->SetAccumulate(true);
	// Deleting a null layout is allowed.
	TTextLayout::Delete(nullptr);
}
