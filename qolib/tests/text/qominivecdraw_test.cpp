/*
 * Checks the rasteriser TQoMiniVecDraw from single coverage spans up to finished pixels. Most
 * tests build an outline in quarter pixels, draw it through the fixture's Begin, DrawShape and
 * Finish into a target in memory, and compare pixels. Others read its counters to see whether a
 * shape was rasterised, replayed from the span cache or skipped as out of view. Where a recording
 * device is given and Begin gets no target, the spans arrive there as lines instead. Colours,
 * scale, stroke and blend mode are state of the drawer and stay set between shapes.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>

#include "core/text/mvecwriter.h"
#include "vecdrawfixture.h"

namespace {

// Pixels are ARGB with eight bits a channel, alpha in the top byte.
constexpr u32 kRed = 0xFFFF0000u;
constexpr u32 kGreen = 0xFF00FF00u;
constexpr u32 kBlue = 0xFF0000FFu;

// Quarter-pixel box covering whole pixels [x0, x1) x [y0, y1): samples sit on the
// rows after an edge's top and on the columns from its left up to its right.
TMiniVecOutline& PixelBox(TMiniVecOutline& o, i32 x0, i32 y0, i32 x1, i32 y1)
{
	// PixelBox(2, 3, 5, 6) becomes Rect(8, 11, 19, 23): quarter columns 8 to 19 are pixels 2 to 4,
	// and quarter rows 12 to 23 are pixels 3 to 5.
	return o.Rect(4.0f * x0, 4.0f * y0 - 1, 4.0f * x1 - 1, 4.0f * y1 - 1);
}

// The same box as a hole inside a PixelBox: the spans around it include their end
// quarter, so the hole's edges sit one quarter further out.
TMiniVecOutline& HoleBox(TMiniVecOutline& o, i32 x0, i32 y0, i32 x1, i32 y1)
{
	// HoleBox(2, 2, 4, 4) in a box six pixels wide becomes Rect(7, 7, 16, 15). The spans beside it
	// cover quarters 0 to 7 and 16 to 23, which leaves 8 to 15, pixels 2 and 3, empty.
	return o.Rect(4.0f * x0 - 1, 4.0f * y0 - 1, 4.0f * x1, 4.0f * y1 - 1);
}

// Gives each test a new drawer without a device and a clear 32 x 32 target. Blending starts as
// overwrite, so a pixel shows exactly the colour written, and style 1 is opaque red.
class VecDrawTest : public ::testing::Test {
protected:
	void SetUp() override
	{
		target = std::make_shared<TMemoryVecTarget>(32, 32);
		draw.SetBlend(true, false);
		draw.SetStyleColor(1, TColor(1, 0, 0, 1), 1.0f);
	}
	// Draws one shape as a batch of its own. x and y are in pixels, qx and qy in quarter pixels;
	// the pixels are there to read once Finish has run.
	void Draw(const std::vector<u8>& outline, f32 x = 0, f32 y = 0, i32 qx = 0, i32 qy = 0)
	{
		draw.Begin(x, y, target);
		draw.DrawShape(outline.data(), qx, qy);
		draw.Finish();
	}
	u32 Px(i32 x, i32 y) const { return target->GetPixel(x, y); }

	TQoMiniVecDraw draw;
	std::shared_ptr<TMemoryVecTarget> target;
};

}  // namespace

TEST_F(VecDrawTest, SpansIncludeTheirEndQuarterColumn)
{
	// Both ends count: 2..5 covers quarters 2 and 3 of pixel 0 and quarters 4 and 5 of pixel 1, so
	// two each.
	struct { i32 a, b; i32 pixel0, pixel1; } cases[] = {
		{0, 3, 4, 0}, {0, 4, 4, 1}, {1, 3, 3, 0}, {2, 5, 2, 2},
	};
	for (auto c : cases) {
		draw.ResetCoverage();
		draw.SetCurrentLayer(3);
		draw.AddSpan(c.a, c.b);
		const i32 base = TQoMiniVecDraw::kColumnBias;
		// The row holds differences, so a pixel's coverage is the sum of the deltas up to it.
		// kColumnBias is the column of pixel 0, which leaves room for spans that start left of it.
		i32 p0 = draw.GetCoverageDelta(3, base);
		i32 p1 = p0 + draw.GetCoverageDelta(3, base + 1);
		i32 p2 = p1 + draw.GetCoverageDelta(3, base + 2);
		EXPECT_EQ(p0, c.pixel0) << "span " << c.a << ".." << c.b;
		EXPECT_EQ(p1, c.pixel1) << "span " << c.a << ".." << c.b;
		EXPECT_EQ(p2, 0) << "span " << c.a << ".." << c.b;
	}
}

TEST_F(VecDrawTest, SpansFarOutsideAreClampedIntoTheRow)
{
	draw.ResetCoverage();
	draw.SetCurrentLayer(2);
	draw.AddSpan(-100000, 100000);  // clamped to the whole row, the guard included
	i32 sum = 0;
	for (i32 c = 0; c < TQoMiniVecDraw::kCoverageColumns + 1; ++c)
		sum += draw.GetCoverageDelta(2, c);
	// What the span adds it also takes away within the row, so no coverage runs on past the end.
	EXPECT_EQ(sum, 0);
	EXPECT_EQ(draw.GetCoverageDelta(2, 0), 4);
}

TEST_F(VecDrawTest, FullPixelsTakeTheFullColourAndEdgesStayOutside)
{
	TMiniVecOutline o;
	PixelBox(o.StyleA(1), 2, 3, 5, 6).End();
	Draw(o.Bytes());
	for (i32 y = 0; y < 10; ++y) {
		for (i32 x = 0; x < 10; ++x) {
			bool inside = x >= 2 && x < 5 && y >= 3 && y < 6;
			EXPECT_EQ(Px(x, y), inside ? kRed : 0u) << "pixel " << x << "," << y;
		}
	}
}

TEST_F(VecDrawTest, PartialCoverageFollowsTheRamp)
{
	// Half a pixel high: two sub-rows of full width give coverage 8.
	TMiniVecOutline o;
	o.StyleA(1).Rect(0, -1, 3, 1).End();
	Draw(o.Bytes());
	// The result is 32640 >> 8 = 127, half of the full alpha.
	EXPECT_EQ(Alpha(Px(0, 0)), (16u * 8 * 255) >> 8);
	// 16 is one fully covered pixel: four sub-rows of four quarters.
	EXPECT_EQ(draw.GetLayerColor(3, 16).GetArgb(), kRed);
	EXPECT_EQ(Alpha(draw.GetLayerColor(3, 32).GetArgb()), 254u);
}

TEST_F(VecDrawTest, ContoursOfOneGroupFillEvenOddSeparateGroupsStack)
{
	TMiniVecOutline sameGroup;
	// Both contours share one group, so a point inside both is crossed twice and stays empty.
	HoleBox(PixelBox(sameGroup.StyleA(1), 0, 0, 6, 6), 2, 2, 4, 4).End();
	Draw(sameGroup.Bytes());
	EXPECT_EQ(Px(1, 1), kRed);
	EXPECT_EQ(Px(2, 2), 0u) << "the hole stays empty";
	EXPECT_EQ(Px(3, 3), 0u);

	target->Fill(0);
	// Red and green defined first (styles 1, 2); the second group's style 1 is the
	// first colour after the group began: blue.
	TMiniVecOutline twoGroups;
	twoGroups.Color(255, 0, 0).Color(0, 255, 0).StyleA(1);
	PixelBox(twoGroups, 0, 0, 6, 6).Group().Color(0, 0, 255).StyleA(1);
	// As a fill of its own this box covers quarters 7 to 16 and so also touches pixel columns 1
	// and 4 in its rows. The checks keep to a pixel above it and two wholly inside.
	HoleBox(twoGroups, 2, 2, 4, 4).End();
	Draw(twoGroups.Bytes());
	EXPECT_EQ(Px(1, 1), kRed);
	EXPECT_EQ(Px(2, 2), kBlue) << "the later group is drawn on top";
	EXPECT_EQ(Px(3, 3), kBlue);
}

TEST_F(VecDrawTest, StrokesReachOnePixelBeyondTheOutline)
{
	TMiniVecOutline o;
	PixelBox(o.StyleA(1), 10, 10, 14, 14).End();
	draw.SetStyleColor(255, TColor(0, 1, 0, 1), 1.0f);

	draw.SetStrokeWidth(0, 0.0f);
	Draw(o.Bytes());
	EXPECT_EQ(Px(9, 12), 0u) << "no stroke without a width";

	target->Fill(0);
	draw.SetStrokeWidth(0, 1.0f);
	// Outline and position are those of the draw before, so green pixels also show that spans
	// cached without a stroke are not replayed for one with a width.
	Draw(o.Bytes());
	draw.SetStrokeWidth(0, 0.0f);
	EXPECT_EQ(Px(12, 12), kRed);
	EXPECT_EQ(Px(9, 12), kGreen) << "left of the fill";
	EXPECT_EQ(Px(14, 12), kGreen) << "right of the fill";
	EXPECT_EQ(Px(12, 9), kGreen) << "above the fill";
	EXPECT_EQ(Px(12, 14), kGreen) << "below the fill";
	EXPECT_EQ(Px(7, 12), 0u);
	EXPECT_EQ(Px(12, 16), 0u);
	// Overlapping hexagons at a corner are one stroke (non-zero winding), not two.
	EXPECT_EQ(Px(9, 9) & 0xFFFFFFu, 0x00FF00u);
}

TEST_F(VecDrawTest, ZeroLengthSegmentsAddNothing)
{
	TMiniVecOutline plain, withRepeats;
	PixelBox(plain.StyleA(1), 4, 4, 8, 8).End();
	// The same box as PixelBox(4, 4, 8, 8), Rect(16, 15, 31, 31), with two of its points repeated.
	withRepeats.StyleA(1).MoveTo(16, 15).LineTo(16, 15).LineTo(31, 15).LineTo(31, 15).LineTo(31, 31)
		.LineTo(16, 31).LineTo(16, 15).End();
	draw.SetStyleColor(255, TColor(0, 1, 0, 1), 1.0f);
	// The stroke is on because it needs a direction from each segment, and a segment of length
	// zero has none.
	draw.SetStrokeWidth(0, 1.0f);
	Draw(plain.Bytes());
	std::vector<u32> expected;
	for (i32 y = 0; y < 32; ++y)
		for (i32 x = 0; x < 32; ++x)
			expected.push_back(Px(x, y));
	target->Fill(0);
	Draw(withRepeats.Bytes());
	draw.SetStrokeWidth(0, 0.0f);
	for (i32 y = 0; y < 32; ++y)
		for (i32 x = 0; x < 32; ++x)
			ASSERT_EQ(Px(x, y), expected[y * 32 + x]) << "pixel " << x << "," << y;
}

TEST_F(VecDrawTest, QuadraticEdgeIsThreeStraightPieces)
{
	TMiniVecOutline curve, pieces;
	curve.MoveTo(0, 0).StyleA(1).CurveTo(40, 0, 40, 40).LineTo(0, 40).LineTo(0, 0).End();
	pieces.MoveTo(0, 0).StyleA(1);
	for (i32 i = 1; i <= 3; ++i) {
		f32 t = i / 3.0f;
		// The curve from (0, 0) with control point (40, 0) to (40, 40), taken at t = 1/3, 2/3 and
		// 1: about (22.2, 4.4), (35.6, 17.8) and (40, 40).
		pieces.LineTo(2 * t * 40 + t * t * (-80 + 40), t * t * 40);
	}
	pieces.LineTo(0, 40).LineTo(0, 0).End();
	Draw(curve.Bytes());
	std::vector<u32> a;
	for (i32 y = 0; y < 32; ++y)
		for (i32 x = 0; x < 32; ++x)
			a.push_back(Px(x, y));
	target->Fill(0);
	Draw(pieces.Bytes());
	for (i32 y = 0; y < 32; ++y)
		for (i32 x = 0; x < 32; ++x)
			ASSERT_EQ(Px(x, y), a[y * 32 + x]) << "pixel " << x << "," << y;
}

TEST_F(VecDrawTest, ManyEdgesStillDrawTheWholeShape)
{
	// The grid is 15 squares wide at a step of four pixels and ends at pixel 57, too wide for the
	// fixture's target.
	target = std::make_shared<TMemoryVecTarget>(64, 64);
	TMiniVecOutline o;
	o.StyleA(1);
	for (i32 i = 0; i < 150; ++i)  // 750 edges
		PixelBox(o, (i % 15) * 4, (i / 15) * 4, (i % 15) * 4 + 2, (i / 15) * 4 + 2);
	o.End();
	Draw(o.Bytes());
	EXPECT_EQ(Px(0, 0), kRed);
	EXPECT_EQ(Px(14 * 4 + 1, 9 * 4 + 1), kRed) << "the last square";
	EXPECT_EQ(Px(3, 3), 0u);
}

TEST_F(VecDrawTest, SameShapeAtTheSamePhaseReplaysWithTheNewColour)
{
	TMiniVecOutline o;
	PixelBox(o.StyleA(1), 0, 0, 2, 2).End();
	Draw(o.Bytes(), 1, 1);
	EXPECT_EQ(draw.GetRasterisedCount(), 1u);
	EXPECT_EQ(Px(1, 1), kRed);

	draw.SetStyleColor(1, TColor(0, 0, 1, 1), 1.0f);
	// The cache keeps spans and not colours: the replay takes the blue set after the shape was
	// rasterised.
	Draw(o.Bytes(), 10, 20);  // whole pixels away: same phase
	EXPECT_EQ(draw.GetRasterisedCount(), 1u);
	EXPECT_EQ(draw.GetReplayedCount(), 1u);
	EXPECT_EQ(Px(10, 20), kBlue);
	EXPECT_EQ(Px(11, 21), kBlue);
	EXPECT_EQ(Px(12, 20), 0u);

	// Half a pixel shifts the outline against the quarter columns within a pixel, so the stored
	// spans do not fit.
	Draw(o.Bytes(), 5.5f, 5);  // another phase rasterises again
	EXPECT_EQ(draw.GetRasterisedCount(), 2u);
}

TEST_F(VecDrawTest, CacheIsKeyedByTheOutlineBytesNotTheirAddress)
{
	std::array<u8, 64> buffer{};
	TMiniVecOutline a, b;
	PixelBox(a.StyleA(1), 0, 0, 2, 2).End();
	PixelBox(b.StyleA(1), 0, 0, 4, 1).End();
	// Equal lengths make sure that only the bytes can tell the two outlines apart.
	ASSERT_EQ(a.Bytes().size(), b.Bytes().size());

	std::memcpy(buffer.data(), a.Bytes().data(), a.Bytes().size());
	draw.Begin(0, 0, target);
	draw.DrawShape(buffer.data(), 0, 0);
	// The buffer changes between two shapes of one batch, so the first must not depend on the
	// caller's bytes once DrawShape has returned.
	std::memcpy(buffer.data(), b.Bytes().data(), b.Bytes().size());
	draw.DrawShape(buffer.data(), 0, 40);  // 10 pixels lower
	draw.Finish();
	EXPECT_EQ(draw.GetRasterisedCount(), 2u);
	EXPECT_EQ(Px(3, 10), kRed) << "the second rectangle is wider";
	EXPECT_EQ(Px(0, 11), 0u) << "and lower than the first";
}

TEST(VecSpanCache, CapEmptiesTheCacheBeforeTheNextShape)
{
	TVecSpanCache cache;
	const u8 outline[] = {8};
	TShapeParams params;
	for (size_t i = 0; i < TVecSpanCache::kMaxShapes; ++i) {
		// The outline stays the same, so xScale alone makes each key a new one.
		params.xScale = static_cast<f32>(i);
		cache.BeginShape(outline, 1, params);
		cache.EndShape();
	}
	EXPECT_EQ(cache.GetShapeCount(), TVecSpanCache::kMaxShapes);
	params.xScale = 0.0f;
	EXPECT_NE(cache.Find(outline, 1, params), nullptr);
	params.xScale = -1.0f;
	// -1 was not used in the loop, so this is one shape more than the cache holds. It drops all
	// the others and leaves a count of 1.
	cache.BeginShape(outline, 1, params);
	cache.EndShape();
	EXPECT_EQ(cache.GetShapeCount(), 1u);
	EXPECT_NE(cache.Find(outline, 1, params), nullptr);
	params.xScale = 0.0f;
	EXPECT_EQ(cache.Find(outline, 1, params), nullptr);
}

TEST_F(VecDrawTest, RotatedAndExtremeShapesStayInsideTheirTables)
{
	// x reaches far beyond the row table once turned by 90 degrees.
	TMiniVecOutline o;
	o.StyleA(1).Rect(-1000, -2, 1000, 2).End();
	// The scales push coordinates past what a 32-bit integer holds, and a NaN makes every ordered
	// comparison false, so a range check can miss it.
	struct { f32 xScale, yScale, cos, sin; } cases[] = {
		{1000.0f, 0.1f, 0.0f, 1.0f}, {1000.0f, 0.1f, 0.0f, -1.0f}, {50.0f, 1.0f, 0.7071f, 0.7071f},
		{1e30f, 1.0f, 0.0f, 1.0f}, {1.0f, 1e30f, 1.0f, 0.0f}, {1.0f, std::nanf(""), 1.0f, 0.0f},
		{1e6f, 1e-6f, 0.9999f, 0.0141f},
	};
	for (auto c : cases) {
		target->Fill(0);
		draw.SetScale(c.xScale, c.yScale);
		draw.SetRotation(c.cos, c.sin);
		Draw(o.Bytes(), 16, 16);
	}
	draw.SetScale(1, 1);
	draw.SetRotation(1, 0);
	// No pixel is compared: the test fails only if a draw crashes or a sanitizer stops it.
	SUCCEED();
}

TEST_F(VecDrawTest, UnknownCommandEndsTheShape)
{
	std::vector<u8> bytes;
	TMiniVecOutline o;
	PixelBox(o.StyleA(1), 0, 0, 2, 2);
	// Copied before End is called, so the stream has no end byte yet and the bad command directly
	// follows the finished box.
	bytes = o.Bytes();
	bytes.push_back(0x42);  // not a command
	bytes.push_back(kVecCmdEnd);
	Draw(bytes);
	EXPECT_EQ(Px(0, 0), kRed);
}

TEST_F(VecDrawTest, SoftwareFillReachesTheLastColumn)
{
	TMiniVecOutline o;
	// Eight of the ten columns lie beyond the target's width of 32; the fill must stop after
	// column 31 without losing it.
	PixelBox(o.StyleA(1), 30, 0, 40, 1).End();
	Draw(o.Bytes());
	EXPECT_EQ(Px(30, 0), kRed);
	EXPECT_EQ(Px(31, 0), kRed);
}

TEST_F(VecDrawTest, BlendModesOfTheSoftwarePath)
{
	TMiniVecOutline o;
	PixelBox(o.StyleA(1), 0, 0, 1, 1).End();
	const u32 background = 0x800000FFu;  // half-transparent blue
	struct { bool overwrite, accumulate; f32 alpha; u32 expected; } cases[] = {
		{true, false, 0.5f, 0x7FFF0000u},
		{false, false, 0.5f, 0x807F0080u},  // normal: colour mixes, alpha stays
		{false, true, 0.5f, 0xFF7F0080u},   // accumulate: alpha adds, colours weigh by alpha
		{false, true, 0.0f, background},    // zero alpha leaves the pixel alone
	};
	for (auto c : cases) {
		// Filled anew for each case, as the blended result depends on the pixel beneath. In the
		// accumulating case alpha is 0x80 + 0x7F = 0xFF, and red and blue weigh 127 and 128 of
		// 255, which gives 0x7F and 0x80.
		target->Fill(background);
		draw.SetBlend(c.overwrite, c.accumulate);
		draw.SetStyleColor(1, TColor(1, 0, 0, 1), c.alpha);
		Draw(o.Bytes());
		EXPECT_EQ(Px(0, 0), c.expected) << "overwrite " << c.overwrite << " accumulate " << c.accumulate
		                                << " alpha " << c.alpha;
	}
}

TEST_F(VecDrawTest, ZeroAlphaSegmentDoesNotStopLaterSegments)
{
	TMiniVecOutline a, b;
	PixelBox(a.StyleA(1), 0, 0, 1, 1).End();
	PixelBox(b.StyleA(1), 2, 0, 3, 1).End();
	target->Fill(0x40000000u);
	draw.SetBlend(false, true);
	draw.Begin(0, 0, target);
	draw.SetStyleColor(1, TColor(1, 0, 0, 1), 0.0f);
	draw.DrawShape(a.Bytes().data(), 0, 0);
	// The colour changes between two shapes of one batch, so each shape has to keep the one set
	// when it was drawn.
	draw.SetStyleColor(1, TColor(1, 0, 0, 1), 1.0f);
	draw.DrawShape(b.Bytes().data(), 0, 0);
	draw.Finish();  // both segments in one batch
	EXPECT_EQ(Px(0, 0), 0x40000000u);
	// The alphas 64 and 255 add up to 319 and stop at 255, while red is weighed by the full sum:
	// 255 * 255 / 319 = 203 = 0xCB.
	EXPECT_EQ(Px(2, 0), 0xFFCB0000u);
}

TEST_F(VecDrawTest, LockedTargetThatFailsDrawsNothing)
{
	target->SetLockable(false);
	TMiniVecOutline o;
	PixelBox(o.StyleA(1), 0, 0, 2, 2).End();
	// The drawer has to get through a failed lock and still be usable, as the same shape is drawn
	// again below.
	Draw(o.Bytes());
	EXPECT_EQ(Px(0, 0), 0u);
	target->SetLockable(true);
	Draw(o.Bytes());
	EXPECT_EQ(Px(0, 0), kRed);
	EXPECT_FALSE(target->IsLocked()) << "Finish unlocks";
}

TEST(VecDraw, LinesGoToTheDeviceInBatchesWithTheLineOffsets)
{
	TRecordingDevice device;
	TQoMiniVecDraw draw(&device);
	draw.SetStyleColor(1, TColor(1, 1, 1, 1), 1.0f);
	TMiniVecOutline o;
	o.StyleA(1);
	for (i32 i = 0; i < 30; ++i)  // 30 rows of two spans each, 120 vertices, in 4 shapes
		o.Rect(0, 8.0f * i - 1, 7, 8.0f * i + 3).Rect(16, 8.0f * i - 1, 23, 8.0f * i + 3);
	o.End();
	draw.Begin(10, 20, nullptr);
	for (i32 i = 0; i < 4; ++i)
		draw.DrawShape(o.Bytes().data(), 0, 4 * 256 * i);
	draw.Finish();
	ASSERT_FALSE(device.lines.empty());
	EXPECT_LE(device.largestBatch, 256u);
	// Four shapes of 120 vertices make 480, more than one batch of 256 can take.
	EXPECT_GE(device.batches, 2);
	const auto& first = device.lines.front();
	// The first span covers pixels 0 and 1, so it runs from 10 to 12 in row 20, and the
	// uncalibrated offset of 0.25 is added to each value.
	EXPECT_FLOAT_EQ(first.x0, 10.25f);
	EXPECT_FLOAT_EQ(first.x1, 12.25f);
	EXPECT_FLOAT_EQ(first.y, 20.25f);
}

TEST_F(VecDrawTest, ShapesWhollyOutsideTheTargetAreSkippedNotRasterised)
{
	TMiniVecOutline o;
	PixelBox(o.StyleA(1), 2, 3, 5, 6).End();
	struct { f32 x, y, xScale, yScale; } outside[] = {
		{100, 0, 1, 1}, {-100, 0, 1, 1}, {0, 100, 1, 1}, {0, -100, 1, 1},
		{0, 0, 1, 1e6f},   // a y-scale of a million puts the box far below the target
		{0, 0, 1e6f, 1},
		{0, 0, 1, -1e6f},
	};
	for (auto c : outside) {
		draw.SetScale(c.xScale, c.yScale);
		// The counters keep running across draws, so each case compares with the values just
		// before it.
		const u32 rasterised = draw.GetRasterisedCount(), skipped = draw.GetSkippedCount();
		Draw(o.Bytes(), c.x, c.y);
		EXPECT_EQ(draw.GetRasterisedCount(), rasterised) << c.x << "," << c.y << " scale " << c.xScale << "," << c.yScale;
		EXPECT_EQ(draw.GetSkippedCount(), skipped + 1);
	}
	for (i32 y = 0; y < 32; ++y)
		for (i32 x = 0; x < 32; ++x)
			ASSERT_EQ(Px(x, y), 0u) << "pixel " << x << "," << y;

	// A shape reaching into the target by one pixel is drawn whole.
	draw.SetScale(1, 1);
	// Moves the box to columns 30 to 32 and rows -2 to 0, so only pixels 30 and 31 of row 0 are
	// inside. The skip count stays at 7, one for each case above.
	Draw(o.Bytes(), 28, -5);
	EXPECT_EQ(draw.GetSkippedCount(), 7u);
	EXPECT_EQ(Px(31, 0), kRed);
	EXPECT_EQ(Px(30, 0), kRed);
}

TEST_F(VecDrawTest, StrokesAndItalicsCountInTheSkipBounds)
{
	// The stroke reaches beyond the outline: a box just left of the target still touches it.
	TMiniVecOutline o;
	PixelBox(o.StyleA(1), 0, 2, 4, 6).End();
	draw.SetStyleColor(255, TColor(0, 1, 0, 1), 1.0f);
	draw.SetStrokeWidth(0, 2.0f);
	// The fill ends at column -2, outside the target; only the stroke of width 2 gets to column 0.
	Draw(o.Bytes(), -5, 0);
	draw.SetStrokeWidth(0, 0.0f);
	EXPECT_EQ(draw.GetSkippedCount(), 0u);
	EXPECT_NE(Px(0, 3), 0u);

	// An italic slant moves the top of a shape left: a box right of the target's edge
	// still reaches into it.
	target->Fill(0);
	TMiniVecOutline tall;
	PixelBox(tall.StyleA(1), 0, 0, 2, 60).End();
	draw.SetItalic(true);
	// Without the slant the box would cover columns 40 and 41, right of the target. Red at column
	// 30 in row 2 needs a shift of about ten columns to the left.
	Draw(tall.Bytes(), 40, -30);
	draw.SetItalic(false);
	EXPECT_EQ(draw.GetSkippedCount(), 0u);
	EXPECT_EQ(Px(30, 2), kRed);
}

TEST(VecDraw, ShapesOutsideTheDeviceClipRectAreSkipped)
{
	TRecordingDevice device;
	device.hasClip = true;
	device.clip = TRect(0, 0, 64, 48);
	TQoMiniVecDraw draw(&device);
	draw.SetStyleColor(1, TColor(1, 1, 1, 1), 1.0f);
	TMiniVecOutline o;
	o.StyleA(1).Rect(0, 0, 15, 15).End();
	// With no target the device's clip rectangle is the bound: x = 100 is past its right edge at
	// 64, while the second shape at 10, 10 lies inside.
	draw.Begin(100, 10, nullptr);
	draw.DrawShape(o.Bytes().data(), 0, 0);
	draw.Begin(10, 10, nullptr);
	draw.DrawShape(o.Bytes().data(), 0, 0);
	draw.Finish();
	EXPECT_EQ(draw.GetSkippedCount(), 1u);
	EXPECT_EQ(draw.GetRasterisedCount(), 1u);
	EXPECT_FALSE(device.lines.empty());
}
