/*
 * Checks the line calibration of TQoMiniVecDraw against a fake device that turns lines into lit
 * pixels by a known rule. Calibrate draws test spans into a target it gets from the device, and
 * the tests read the offsets and vertex capacity it settles on. Flags on the device refuse the
 * target or leave it blank, and the last test draws a box with the calibrated offsets and looks at
 * the pixels.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "vecdrawfixture.h"

namespace {

// A device whose lines light the pixels with centres on integers: x0 <= x < x1 in
// row floor(y + 0.5), like the software rasteriser of the display.
class TLineDevice : public TRecordingDevice {
public:
	bool canCreate = true;
	bool lightsNothing = false;
	i32 created = 0;
	std::shared_ptr<TMemoryVecTarget> current;

	TVecTargetRef CreateRenderTarget(i32 w, i32 h) override
	{
		// Counted before canCreate is looked at, so a refused target counts as well.
		++created;
		return canCreate ? std::make_shared<TMemoryVecTarget>(w, h, 0xFF000000u) : nullptr;
	}
	bool BeginRenderTarget(const TVecTargetRef& t) override
	{
		current = std::static_pointer_cast<TMemoryVecTarget>(t);
		return true;
	}
	void EndRenderTarget() override { current.reset(); }
	void DrawLineList(const TVecVertex* v, u32 count) override
	{
		TRecordingDevice::DrawLineList(v, count);
		if (!current || lightsNothing)
			return;
		for (u32 i = 0; i + 1 < count; i += 2) {
			i32 row = static_cast<i32>(std::floor(v[i].sy + 0.5f));
			// A line from 2.25 to 4.75 lights columns 3 and 4: from the first integer not below
			// the start, up to but not including the end.
			for (i32 x = static_cast<i32>(std::ceil(v[i].sx)); x < v[i + 1].sx; ++x) {
				if (x >= 0 && x < current->GetWidth() && row >= 0 && row < current->GetHeight())
					current->SetPixel(x, row, 0xFF808080u);
			}
		}
	}
};

}  // namespace

TEST(VecDrawCalibration, FindsTheOffsetsThatLightExactlyTheSpanPixels)
{
	TLineDevice device;
	TQoMiniVecDraw draw(&device);
	draw.Calibrate();
	// With a start offset of 0.25 a span from column 2 would start at 2.25 and lose its first
	// pixel.
	EXPECT_FLOAT_EQ(draw.GetLineOffsetStartX(), 0.0f);
	EXPECT_FLOAT_EQ(draw.GetLineOffsetEndX(), -0.25f);
	EXPECT_FLOAT_EQ(draw.GetLineOffsetY(), 0.25f);
	EXPECT_EQ(draw.GetVertexCapacity(), 256);
	EXPECT_EQ(device.lines.size(), 256u) << "two test spans per combination";
}

TEST(VecDrawCalibration, WithoutARenderTargetNothingChanges)
{
	TLineDevice device;
	device.canCreate = false;
	TQoMiniVecDraw draw(&device);
	draw.Calibrate();
	EXPECT_FLOAT_EQ(draw.GetLineOffsetStartX(), 0.25f);
	EXPECT_FLOAT_EQ(draw.GetLineOffsetY(), 0.25f);
	EXPECT_TRUE(device.lines.empty());
}

TEST(VecDrawCalibration, BlankDeviceRetriesOnceWithSmallBatches)
{
	TLineDevice device;
	device.lightsNothing = true;
	TQoMiniVecDraw draw(&device);
	draw.Calibrate();
	EXPECT_EQ(device.created, 2);
	EXPECT_EQ(draw.GetVertexCapacity(), 64);
	// Calibration has drawn batches too, and their size must not pass for that of the 80 vertices
	// (40 one-row spans) below, which have to split at 64.
	device.largestBatch = 0;
	TMiniVecOutline o;
	o.StyleA(1);
	for (i32 i = 0; i < 40; ++i)
		o.Rect(0, 8.0f * i - 1, 7, 8.0f * i + 3);
	o.End();
	draw.Begin(0, 0, nullptr);
	draw.DrawShape(o.Bytes().data(), 0, 0);
	draw.Finish();
	EXPECT_EQ(device.largestBatch, 64u);
	EXPECT_FLOAT_EQ(draw.GetLineOffsetStartX(), -0.75f);
	EXPECT_FLOAT_EQ(draw.GetLineOffsetEndX(), -0.75f);
	EXPECT_FLOAT_EQ(draw.GetLineOffsetY(), 0.25f);
}

TEST(VecDrawCalibration, CalibratedLinesCoverTheirRunsOnTheDevice)
{
	TLineDevice device;
	TQoMiniVecDraw draw(&device);
	draw.Calibrate();
	device.lines.clear();
	auto screen = std::make_shared<TMemoryVecTarget>(16, 16, 0xFF000000u);
	// Begin gets no target below, so the lines go to the device, which lights pixels only while it
	// has a current target.
	device.BeginRenderTarget(screen);
	draw.SetStyleColor(1, TColor(1, 1, 1, 1), 1.0f);
	TMiniVecOutline o;
	o.StyleA(1).Rect(8, 7, 19, 15).End();  // pixels 2..4 of rows 2 and 3
	draw.Begin(0, 0, nullptr);
	draw.DrawShape(o.Bytes().data(), 0, 0);
	draw.Finish();
	for (i32 y = 0; y < 6; ++y)
		for (i32 x = 0; x < 7; ++x) {
			bool inside = x >= 2 && x <= 4 && y >= 2 && y <= 3;
			EXPECT_EQ(screen->GetPixel(x, y) != 0xFF000000u, inside) << "pixel " << x << "," << y;
		}
}
