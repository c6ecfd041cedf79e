// Calibration of the vector drawer against the device: devices differ in which
// pixels a line from x0 to x1 lights, so test spans are drawn with 128 offset
// combinations and the one that lights exactly the span's pixels is kept.
//
// Render targets may be drawn through the screen and copied, so only what fits on the
// screen can be seen: the combinations are laid out in four bands of 32 (one band per
// row offset, 128 x 4 pixels each) rather than one 512-pixel strip, and a display of
// 128 x 16 pixels sees them all.
#include "core/text/qominivecdraw.h"

namespace {

constexpr i32 kTestWidth = 800;
constexpr i32 kTestHeight = 512;
constexpr i32 kCombinations = 128;
constexpr i32 kPerBand = 32;
constexpr i32 kBandRows = 4;
constexpr i32 kBands = kCombinations / kPerBand;

i32 Column(i32 i) { return i % kPerBand; }
i32 Band(i32 i) { return i / kPerBand; }

f32 StartOffset(i32 i) { return (i & 7) * 0.25f - 1.0f; }
f32 EndOffset(i32 i) { return ((i >> 3) & 3) * 0.25f - 1.0f; }
f32 RowOffset(i32 i) { return (i >> 5) * 0.25f; }

u32 Rgb(u32 argb) { return ((argb >> 16) & 0xFF) + ((argb >> 8) & 0xFF) + (argb & 0xFF); }

}  // namespace

void TQoMiniVecDraw::Calibrate()
{
	mTestSpans = true;
	TVecTargetRef texture = mDevice ? mDevice->CreateRenderTarget(kTestWidth, kTestHeight) : nullptr;
	if (!texture) {
		mTestSpans = false;
		return;
	}

	i32 winner = -1, blank = 0;
	if (mDevice->BeginRenderTarget(texture)) {
		mDevice->FillRect(TRect(0, 0, kTestWidth, kBands * kBandRows), TColor32(0, 0, 0, 255));
		mDevice->Begin2d();
		SetStyleColor(0, TColor(1, 1, 1, 1), 1.0f);
		mCurrentStyle = 0;
		Begin(0, 0, nullptr);
		for (i32 i = 0; i < kCombinations; ++i) {
			SetLineOffsets(StartOffset(i), EndOffset(i), RowOffset(i));
			const i32 qx = 16 * Column(i), qy = 4 * kBandRows * Band(i);
			DrawTestSpan(qx + 4, qx + 7, qy + 4);
			DrawTestSpan(qx + 8, qx + 11, qy + 8);
		}
		Finish();
		mDevice->End2d();
		mDevice->EndRenderTarget();

		u32* pixels = nullptr;
		i32 pitch = 0;
		if (texture->Lock(&pixels, &pitch)) {
			auto at = [&](i32 x, i32 y) { return Rgb(pixels[static_cast<size_t>(y) * pitch + x]); };
			u32 bestSum = 0;
			for (i32 i = 0; i < kCombinations; ++i) {
				const i32 x = 4 * Column(i) + 1, y = kBandRows * Band(i);
				const u32 probe[8] = {at(x - 1, y + 1), at(x, y + 1), at(x + 1, y + 1), at(x, y),
				                      at(x, y + 2), at(x + 1, y + 2), at(x + 2, y + 2), at(x + 1, y + 3)};
				i32 lit = 0;
				for (u32 p : probe)
					lit += p != 0;
				if (lit == 0)
					++blank;
				if (lit == 2 && probe[1] && probe[5] && probe[1] + probe[5] >= bestSum) {
					bestSum = probe[1] + probe[5];
					winner = i;
				}
			}
			texture->Unlock();
		}
	}

	mTestSpans = false;
	if (winner >= 0) {
		SetLineOffsets(StartOffset(winner), EndOffset(winner), RowOffset(winner));
	} else {
		SetLineOffsets(-0.75f, -0.75f, 0.25f);
		if (blank > 75 && mVertexCapacity != 64) {
			mVertexCapacity = 64;
			Calibrate();
		}
	}
}
