/*
 * Checks how TMiniVecFont looks up glyphs, derives its vertical metrics and rejects damaged data.
 * The fonts are written in code with TMiniVecWriter and BoxGlyph, then loaded through MakeFont, so
 * the expected numbers follow from the boxes. Line box and ink fraction also depend on global
 * margin settings, which MarginGuard restores after a test. Damaged fonts are made by patching or
 * cutting the bytes of a good one.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "core/text/defaultfont.h"
#include "core/text/fontcache.h"
#include "fontfixture.h"

namespace {

// Codes 33, 65, 87 ("W"), 121 ("y"), 200; "W" and "y" carry the built-in font's
// extremes (stored -17566 and 5152).
std::vector<u8> MetricsFontBytes()
{
	TMiniVecWriter w;
	w.AddGlyph(BoxGlyph(33, 0, 10, -50, 0, 20));
	w.AddGlyph(BoxGlyph(65, 0, 60, -100, 0, 70));
	TMiniVecWriter::TGlyph wGlyph = BoxGlyph(87, 0, 90, -100, 0, 95);
	// Stored values are 1/128 of a font unit: -17566 / 128 = -137.234375, and 5152 / 128 = 40.25
	// below. Only the metric changes; the outline keeps the box's -100.
	wGlyph.top = -17566;
	w.AddGlyph(wGlyph);
	TMiniVecWriter::TGlyph yGlyph = BoxGlyph(121, 0, 50, -60, 40, 55);
	yGlyph.bottom = 5152;
	w.AddGlyph(yGlyph);
	w.AddGlyph(BoxGlyph(200, 0, 50, -20, 0, 55));
	return w.Build();
}

// Remembers the global margins and the tight flag when made and puts them back at the end of the
// scope, also when a failed ASSERT returns early. Without it, tight metrics set by one test would
// reach later tests in the same process.
struct MarginGuard {
	f32 top = gFontTopMargin, bottom = gFontBottomMargin;
	u8 tight = gTightFontMetrics;
	~MarginGuard()
	{
		gFontTopMargin = top;
		gFontBottomMargin = bottom;
		gTightFontMetrics = tight;
	}
};

}  // namespace

TEST(MiniVecFont, FindGlyphBisectsTheSortedTable)
{
	auto font = MakeFont(MetricsFontBytes());
	ASSERT_EQ(font->GetGlyphCount(), 5);
	// 32 and 201 lie just outside the two ends of the table, 34 and 100 fall between entries, and
	// the last is the largest u32.
	struct { u32 code; i32 index; } cases[] = {
		{33, 0}, {200, 4}, {87, 2}, {121, 3}, {32, -1}, {34, -1}, {100, -1}, {201, -1}, {0xFFFFFFFFu, -1},
	};
	for (auto c : cases)
		EXPECT_EQ(font->FindGlyph(c.code), c.index) << "code " << c.code;
}

TEST(MiniVecFont, VerticalMetricsFollowWAndTheLargestAsciiDescent)
{
	MarginGuard guard;
	auto font = MakeFont(MetricsFontBytes());
	EXPECT_NEAR(font->GetTop(), 137.234375f, 1e-4);
	EXPECT_NEAR(font->GetBottom(), 40.25f, 1e-4);
	EXPECT_NEAR(TMiniVecFont::GetInkFraction(), 0.8f, 1e-6);
	// The ink is 137.234375 + 40.25 = 177.484 high and fills 0.8 of the line box, which is then
	// 221.855. The remaining 44.371 is split three to one: 33.278 above (true) and 11.093 below
	// (false).
	EXPECT_NEAR(font->GetMargin(true), 33.278f, 1e-2);
	EXPECT_NEAR(font->GetMargin(false), 11.093f, 1e-2);
}

TEST(MiniVecFont, DescentSkipsUnderscoreAndNonAscii)
{
	TMiniVecWriter w;
	w.AddGlyph(BoxGlyph(87, 0, 90, -100, 0, 95));
	w.AddGlyph(BoxGlyph(95, 0, 50, 10, 80, 50));   // "_" reaches far down
	w.AddGlyph(BoxGlyph(103, 0, 50, -50, 30, 50));  // "g"
	w.AddGlyph(BoxGlyph(300, 0, 50, -50, 90, 50));  // beyond ASCII
	auto font = MakeFont(w.Build());
	EXPECT_FLOAT_EQ(font->GetBottom(), 30.0f);
}

TEST(MiniVecFont, TightMetricsTakeTheDescentOfYAndASmallerTopMargin)
{
	MarginGuard guard;
	SetTightFontMetrics();
	TMiniVecWriter w;
	w.AddGlyph(BoxGlyph(87, 0, 90, -100, 0, 95));
	w.AddGlyph(BoxGlyph(103, 0, 50, -50, 45, 50));
	w.AddGlyph(BoxGlyph(121, 0, 50, -50, 30, 50));
	auto font = MakeFont(w.Build());
	// "g" goes down to 45, but with tight metrics the 30 of "y" counts.
	EXPECT_FLOAT_EQ(font->GetBottom(), 30.0f);
	EXPECT_NEAR(TMiniVecFont::GetInkFraction(), 0.9f, 1e-6);
}

TEST(MiniVecFont, FitScaleShrinksOnlyGlyphsTallerThanTheLineBox)
{
	MarginGuard guard;
	// top 120, bottom 40: padded ascent 150, padded descent 50.
	TMiniVecWriter w;
	w.AddGlyph(BoxGlyph(87, 0, 90, -120, 0, 95));
	w.AddGlyph(BoxGlyph(121, 0, 50, -50, 40, 50));
	w.AddGlyph(BoxGlyph(200, 0, 50, -225, 0, 50));  // 1.5 x the ascent
	w.AddGlyph(BoxGlyph(201, 0, 50, -20, 100, 50));  // 2 x the descent
	w.AddGlyph(BoxGlyph(202, 0, 50, -150, 50, 50));  // exactly the box
	auto font = MakeFont(w.Build());
	// An ascent of 225 has 150 to fit in: 150 / 225 = 2/3. The descent of 100 has 50, so 0.5.
	EXPECT_FLOAT_EQ(font->GetFitScale(font->FindGlyph(200)), 2.0f / 3.0f);
	EXPECT_FLOAT_EQ(font->GetFitScale(font->FindGlyph(201)), 0.5f);
	EXPECT_EQ(font->GetFitScale(font->FindGlyph(202)), 1.0f);
	EXPECT_EQ(font->GetFitScale(font->FindGlyph(87)), 1.0f);
}

TEST(MiniVecFont, AccessorsOutOfRangeGiveNeutralValues)
{
	auto font = MakeFont(MetricsFontBytes());
	// -1 is what FindGlyph returns for a missing code, so its result can be passed on unchecked; 5
	// is the first index past the table.
	for (i32 index : {-1, 5, 1000}) {
		EXPECT_EQ(font->GetLeft(index), 0.0f) << index;
		EXPECT_EQ(font->GetRight(index), 0.0f) << index;
		EXPECT_EQ(font->GetAdvance(index), 0.0f) << index;
		EXPECT_EQ(font->GetOutline(index), nullptr) << index;
		EXPECT_EQ(font->GetFitScale(index), 1.0f) << index;
	}
	i32 a = font->FindGlyph(65);
	EXPECT_FLOAT_EQ(font->GetRight(a), 60.0f);
	EXPECT_FLOAT_EQ(font->GetAdvance(a), 70.0f);
	ASSERT_NE(font->GetOutline(a), nullptr);
	EXPECT_EQ(font->GetOutline(a)[0], kVecCmdMove);
}

TEST(MiniVecFont, BrokenFilesGiveAFontWithoutGlyphs)
{
	const std::vector<u8> good = MetricsFontBytes();
	// Overwrites bytes in a copy of the good font and keeps its length, so the patch must end
	// within it. The offsets below rest on this layout: 12 header bytes with the count at 4, then
	// 18 bytes for each of the five records, with the code first and the outline offset at 14. The
	// outlines therefore start at 12 + 18 * 5 = 102.
	auto patched = [&good](size_t at, std::vector<u8> bytes) {
		std::vector<u8> b = good;
		std::copy(bytes.begin(), bytes.end(), b.begin() + at);
		return b;
	};
	struct { const char* what; std::vector<u8> bytes; } cases[] = {
		{"empty", {}},
		{"header only, short", {'M', 'V', 'C', '4', 1}},
		{"wrong magic", patched(0, {'M', 'V', 'C', '3'})},
		{"count beyond the buffer", patched(4, {0xFF, 0x00})},
		{"records cut short", std::vector<u8>(good.begin(), good.begin() + 12 + 18 * 3)},
		{"outline offset beyond the buffer", patched(12 + 14, {0xFF, 0xFF, 0x00, 0x00})},
		{"outline offset at the end", patched(12 + 14, {static_cast<u8>(good.size()), static_cast<u8>(good.size() >> 8), 0, 0})},
		{"outline without end byte", std::vector<u8>(good.begin(), good.end() - 1)},
		{"unknown command", patched(12 + 18 * 5, {9})},
		{"codes out of order", patched(12, {0xFF, 0, 0, 0})},
	};
	for (auto& c : cases) {
		// The empty case also covers a null buffer, which MakeFont would not pass on.
		auto font = c.bytes.empty() ? std::make_unique<TMiniVecFont>(nullptr, 0) : MakeFont(c.bytes);
		EXPECT_EQ(font->GetGlyphCount(), 0) << c.what;
		// One damaged glyph empties the whole font: "W" is gone even where only the first record
		// was patched.
		EXPECT_EQ(font->FindGlyph(87), -1) << c.what;
		EXPECT_EQ(font->GetTop(), 0.0f) << c.what;
		EXPECT_EQ(font->GetBottom(), 0.0f) << c.what;
		EXPECT_EQ(font->GetOutline(0), nullptr) << c.what;
	}
}

TEST(MiniVecFont, FontWithoutWReportsZeroTop)
{
	TMiniVecWriter w;
	w.AddGlyph(BoxGlyph(65, 0, 60, -100, 0, 70));
	auto font = MakeFont(w.Build());
	EXPECT_EQ(font->GetGlyphCount(), 1);
	EXPECT_EQ(font->GetTop(), 0.0f);
	// With no "W" there is no ascent to fit a glyph into, so nothing is scaled.
	EXPECT_EQ(font->GetFitScale(0), 1.0f);
}

TEST(MiniVecFont, BuiltInFontCoversPrintableAscii)
{
	u8* copy = new u8[kDefaultFontSize];
	// The font is handed a heap buffer that this test never deletes, so it gets a copy and not the
	// constant data.
	std::memcpy(copy, kDefaultFontData, kDefaultFontSize);
	TMiniVecFont font(copy, kDefaultFontSize);
	ASSERT_GT(font.GetGlyphCount(), 95);
	for (u32 c = 32; c <= 126; ++c)
		EXPECT_GE(font.FindGlyph(c), 0) << "code " << c;
	EXPECT_GT(font.GetTop(), 0.0f);
	EXPECT_GT(font.GetBottom(), 0.0f);
	// A space has no ink: its outline is the end byte alone.
	EXPECT_EQ(font.GetOutline(font.FindGlyph(32))[0], kVecCmdEnd);
	EXPECT_GT(font.GetAdvance(font.FindGlyph(32)), 0.0f);
}
