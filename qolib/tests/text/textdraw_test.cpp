/*
 * Draws laid-out text through a TQoMiniVecDraw and checks what arrives, either as lines recorded
 * by a device or as pixels in a memory target. The fixture registers its drawer before a test body
 * runs, so DrawText on a layout reaches mDraw, which hands its line lists to mDevice. The recorded
 * lines have to be cleared between two draws that are compared, while the drawer's counters keep
 * running through a test. Expected values therefore come either from the bounds and colours of the
 * latest draw or from running totals.
 */
#include <set>
#include <string>

#include "core/text/qominivecdraw.h"
#include "layoutfixture.h"
#include "vecdrawfixture.h"

namespace {

class TextDrawTest : public LayoutTest {
protected:
	// The base fixture is set up first and torn down last, so the drawer is registered only while
	// the base is in place.
	void SetUp() override
	{
		LayoutTest::SetUp();
		SetTextDrawer(&mDraw);
	}
	void TearDown() override
	{
		// mDraw is a member and dies with the fixture, so it is unregistered here, before its
		// address stops being valid.
		SetTextDrawer(nullptr);
		LayoutTest::TearDown();
	}
	// A shape counts as rasterised or as replayed, so the sum does not depend on what was already
	// cached. It also counts underline and cursor bars, and it accumulates over all draws of a
	// test.
	u32 Shapes() const { return mDraw.GetRasterisedCount() + mDraw.GetReplayedCount(); }
	// Clears only the recorded lines, not the drawer's counters. The last argument of DrawText is
	// the target; null sends the lines to the device.
	void Redraw(TTextLayout* l, f32 scale = 1.0f, u32 maxHeight = 1000)
	{
		mDevice.lines.clear();
		l->DrawText(TVec2(0, 0), maxHeight, scale, 0, 1.0f, nullptr);
	}

	// Must stay declared before mDraw: members are built in declaration order and destroyed in
	// reverse, so the device outlives the drawer that holds its address.
	TRecordingDevice mDevice;
	TQoMiniVecDraw mDraw{&mDevice};
};

}  // namespace

TEST_F(TextDrawTest, NegativeScaleDrawsNothingAndLeavesTheDrawerAlone)
{
	TTextLayout* l = Make("abc");
	l->DrawText(TVec2(0, 0), 1000, -1.0f, 0, 1.0f, nullptr);
	EXPECT_EQ(Shapes(), 0u);
	EXPECT_EQ(mDevice.untextured, 0);
	EXPECT_TRUE(mDevice.lines.empty());
}

// A line is drawn only if it fits whole. Both lines are 50 high: with a limit of 60 the second
// would end at 100 and is left out, giving 2 shapes; with 100 both fit and add 4 to the running
// total, giving 6.
TEST_F(TextDrawTest, LinesStopAtTheFirstOneBelowTheBox)
{
	TTextLayout* l = Make("ab<br>cd");
	l->DrawText(TVec2(0, 0), 60, 1.0f, 0, 1.0f, nullptr);
	EXPECT_EQ(Shapes(), 2u);
	l->DrawText(TVec2(0, 0), 100, 1.0f, 0, 1.0f, nullptr);
	EXPECT_EQ(Shapes(), 6u);
}

TEST_F(TextDrawTest, FractionalFirstLineScrollsSmoothly)
{
	TTextLayout* l = Make("a<br>a<br>a<br>a", 1000, 1000, 0, 20);
	struct { f32 firstLine; f32 up; } cases[] = {{1.5f, 10.0f}, {1.25f, 5.0f}};
	l->SetFirstLine(1.0f);
	Redraw(l);
	const f32 base = mDevice.MinY();
	for (auto c : cases) {
		l->SetFirstLine(c.firstLine);
		Redraw(l);
		EXPECT_FLOAT_EQ(base - mDevice.MinY(), c.up) << "firstLine " << c.firstLine;
	}
}

TEST_F(TextDrawTest, HoveredLinkUsesItsColourUntilThePointerLeaves)
{
	TTextLayout* l = Make("<a id='go' color='#00FF00'>ab</a>");
	// Masks out the alpha byte, so the comparison is on red, green and blue alone.
	auto colours = [this]() {
		std::set<u32> rgb;
		for (const auto& line : mDevice.lines)
			rgb.insert(line.argb & 0xFFFFFFu);
		return rgb;
	};
	Redraw(l);
	EXPECT_EQ(colours(), std::set<u32>{0x000000u});
	TPoint on(5, 10);
	ASSERT_TRUE(l->UpdateHoverLink(&on, 0));
	Redraw(l);
	EXPECT_EQ(colours(), std::set<u32>{0x00FF00u});
	ASSERT_TRUE(l->UpdateHoverLink(nullptr, 0));
	Redraw(l);
	EXPECT_EQ(colours(), std::set<u32>{0x000000u});
}

TEST_F(TextDrawTest, RotatedTextAdvancesDownwards)
{
	TTextLayout* l = Make("aaaa");
	Redraw(l);
	TRect upright = mDevice.Bounds();
	EXPECT_GT(upright.GetWidth(), upright.GetHeight());
	l->SetRotation(90.0f, 0, 0);
	Redraw(l);
	TRect turned = mDevice.Bounds();
	EXPECT_GT(turned.GetHeight(), turned.GetWidth());
	EXPECT_NEAR(turned.GetHeight(), upright.GetWidth(), 2);
}

TEST_F(TextDrawTest, UnderlineIsOneBarAsWideAsTheRunsAdvances)
{
	TTextLayout* l = Make("<u>   </u>");  // spaces have no ink: only the bar is drawn
	Redraw(l);
	ASSERT_FALSE(mDevice.lines.empty());
	TRect bar = mDevice.Bounds();
	EXPECT_NEAR(bar.GetWidth(), 30, 1) << "3 advances of 10 pixels";
	EXPECT_LE(bar.GetHeight(), 2);
	EXPECT_EQ(Shapes(), 4u) << "three empty glyph outlines and one bar";
}

TEST_F(TextDrawTest, CursorAndBoldAddStrokesAndBars)
{
	TTextLayout* plain = Make("a");
	Redraw(plain);
	// Bounds has to be copied now, because the next Redraw clears the lines it is computed from.
	const TRect plainBounds = mDevice.Bounds();
	const u32 before = Shapes();

	TTextLayout* cursor = Make("a<cursor>");
	Redraw(cursor);
	EXPECT_EQ(Shapes() - before, 2u) << "the glyph and the cursor bar";
	EXPECT_GT(mDevice.Bounds().GetHeight(), plainBounds.GetHeight()) << "the bar spans ascent to descent";

	TTextLayout* bold = Make("<b>a</b>");
	Redraw(bold);
	EXPECT_GT(mDevice.Bounds().GetWidth(), plainBounds.GetWidth());
}

TEST_F(TextDrawTest, OutlinedRunsDrawTheirStrokeInTheOutlineColour)
{
	auto colours = [this]() {
		std::set<u32> rgb;
		for (const auto& line : mDevice.lines)
			rgb.insert(line.argb & 0xFFFFFFu);
		return rgb;
	};
	TTextLayout* plain = Make("a");
	Redraw(plain);
	const TRect plainBounds = mDevice.Bounds();
	TTextLayout* outlined = Make("<outline color='#0000FF'>a");
	Redraw(outlined);
	EXPECT_EQ(colours(), (std::set<u32>{0x000000u, 0x0000FFu}));
	// The outline has no size attribute and takes the default of 2, which widens the glyph by 2 x
	// 2 = 4.
	EXPECT_GE(mDevice.Bounds().GetWidth(), plainBounds.GetWidth() + 4) << "2 pixels on each side";
	TTextLayout* both = Make("<outline color='#0000FF'><b>a");
	Redraw(both);
	EXPECT_EQ(colours(), (std::set<u32>{0x000000u, 0x0000FFu}));
	EXPECT_GT(mDevice.Bounds().GetWidth(), plainBounds.GetWidth() + 4) << "the outline surrounds the bold glyph";
}

TEST_F(TextDrawTest, EmbeddedViewportScaleScalesGlyphsAndPositions)
{
	TTextLayout* l = Make("aa");
	Redraw(l);
	const TRect base = mDevice.Bounds();
	mDevice.embedded = true;
	mDevice.viewportScale = 2.0f;
	Redraw(l);
	// Bounds are cut to whole pixels, so doubling them can be off by a little; hence the tolerance
	// of 2.
	EXPECT_NEAR(mDevice.Bounds().GetWidth(), 2 * base.GetWidth(), 2);
	EXPECT_NEAR(mDevice.Bounds().left, 2 * base.left, 2);
}

TEST_F(TextDrawTest, ViewportOriginAppliesOnlyWithoutATarget)
{
	TTextLayout* l = Make("a");
	Redraw(l);
	const TRect base = mDevice.Bounds();
	mDevice.viewportOrigin = TPoint(100, 200);
	Redraw(l);
	EXPECT_EQ(mDevice.Bounds().left, base.left + 100);
	EXPECT_EQ(mDevice.Bounds().top, base.top + 200);
}

TEST_F(TextDrawTest, BuiltInFontDrawsIntoATargetAndReplaysTheSecondTime)
{
	TTextLayout* l = TTextLayout::Create(TStr("Hello, world"), 200, 40, 0, nullptr, 20, TColor(0, 0, 0, 1));
	// Created without Make, so the layout is put on the fixture's list by hand; the other tests
	// here that call Create delete their layout themselves.
	mLayouts.push_back(l);
	auto target = std::make_shared<TMemoryVecTarget>(200, 40, 0xFFFFFFFFu);
	l->DrawText(TVec2(0, 0), 40, 1.0f, 0, 1.0f, target);
	i32 dark = 0;
	for (i32 y = 0; y < 40; ++y)
		for (i32 x = 0; x < 200; ++x)
			dark += (target->GetPixel(x, y) & 0xFF) < 128;
	EXPECT_GT(dark, 50);
	EXPECT_FALSE(target->IsLocked());
	EXPECT_EQ(mDevice.redraws, 1) << "a changed texture asks for a redraw";

	const u32 rasterised = mDraw.GetRasterisedCount();
	l->DrawText(TVec2(0, 0), 40, 1.0f, 0, 1.0f, target);
	// An unchanged rasterised count shows that the second draw took every glyph from the cache.
	EXPECT_EQ(mDraw.GetRasterisedCount(), rasterised);
	EXPECT_GT(mDraw.GetReplayedCount(), 0u);
}

// Builds 300 texts from valid, broken and cut pieces of markup and runs each through layout,
// drawing, measuring, scrolling and hovering. No result is compared: the test passes by reaching
// its end. The seed is fixed, so a failing text comes back on each run.
TEST_F(TextDrawTest, ArbitraryMarkupLaysOutAndDrawsSafely)
{
	static const char* const kPieces[] = {
		"a", "W", " ", "  ", "\\", "<", ">", "<b>", "</b>", "<i>", "</i>", "<u>", "<br>", "<br pad='-9'>",
		"<font size='", "'>", "<font size='99999999' color='#FF000080' face='fonts/none.mvec'>", "</font>",
		"<center>", "</center>", "<right>", "</left>", "<tab pos='", "9999'>", "<tab pos='-5'>", "<cursor>",
		"<a id='", "x'>", "</a>", "<outline size='40'>", "</outline>", "\xC3\xA9", "\xE2\x82", "\xF0", "\n", "<\"'>",
	};
	auto target = std::make_shared<TMemoryVecTarget>(64, 64);
	u32 seed = 12345;
	for (i32 n = 0; n < 300; ++n) {
		std::string text;
		const i32 count = static_cast<i32>(seed % 24);
		for (i32 k = 0; k < count; ++k) {
			seed = seed * 1103515245u + 12345u;
			// The upper half of the seed picks the piece, because the low bits of such a generator
			// repeat after short periods.
			text += kPieces[(seed >> 16) % (sizeof kPieces / sizeof kPieces[0])];
		}
		seed = seed * 1103515245u + 12345u;
		// Gives widths of 1 to 120, flags of 0 to 15 and font sizes of 4 to 43.
		TTextLayout* l = TTextLayout::Create(TStr(text.c_str()), 1 + static_cast<i32>(seed % 120), 64,
		                                     seed % 16, "test.mvec", 4 + static_cast<i32>(seed % 40),
		                                     TColor(0, 0, 0, 1));
		if (n % 3 == 0)
			l->SetRotation(static_cast<f32>(seed % 360), 10, 10);
		l->DrawText(TVec2(-5.5f, 3.25f), 64, 1.0f, 1, 1.0f, target);
		TRect extents;
		l->GetExtents(extents, 1.0f);
		l->GetBottomScrollLine(1.0f, 2);
		TPoint p(5, 5);
		l->UpdateHoverLink(&p, 0);
		TTextLayout::Delete(l);
	}
	SUCCEED();
}

TEST_F(TextDrawTest, GlyphsOfAHugeFontOutsideTheTargetAreSkipped)
{
	auto target = std::make_shared<TMemoryVecTarget>(64, 64);
	// A box wide enough for the four glyphs on one line: all but the first lie far right.
	TTextLayout* l = TTextLayout::Create(TStr("<font size='65535'>WWWW</font>"), 1000000, 1000000, 0, "test.mvec", 20,
	                                     TColor(0, 0, 0, 1));
	// The height limit is as large as the box, because a line that does not fit under the limit is
	// dropped as a whole, before its glyphs can be skipped one by one.
	l->DrawText(TVec2(0, 0), 1000000, 1.0f, 1, 1.0f, target);
	TTextLayout::Delete(l);
	EXPECT_GT(mDraw.GetSkippedCount(), 0u);
	EXPECT_LE(mDraw.GetRasterisedCount(), 1u) << "only a glyph reaching into the target is scan-converted";
}
