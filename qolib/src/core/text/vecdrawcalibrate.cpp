// Calibration of the vector drawer against the device: devices differ in which
// pixels a line from x0 to x1 lights, so test spans are drawn with 128 offset
// combinations and the one that lights exactly the span's pixels is kept.
#include "core/text/qominivecdraw.h"

namespace {

constexpr i32 kTestWidth = 800;
constexpr i32 kTestHeight = 512;
constexpr i32 kCombinations = 128;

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
		mDevice->FillRect(TRect(0, 0, kTestWidth, 4), TColor32(0, 0, 0, 255));
		mDevice->Begin2d();
		SetStyleColor(0, TColor(1, 1, 1, 1), 1.0f);
		mCurrentStyle = 0;
		Begin(0, 0, nullptr);
		for (i32 i = 0; i < kCombinations; ++i) {
			SetLineOffsets(StartOffset(i), EndOffset(i), RowOffset(i));
			DrawTestSpan(16 * i + 4, 16 * i + 7, 4);
			DrawTestSpan(16 * i + 8, 16 * i + 11, 8);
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
				const i32 x = 4 * i + 1;
				const u32 probe[8] = {at(x - 1, 1), at(x, 1), at(x + 1, 1), at(x, 0),
				                      at(x, 2), at(x + 1, 2), at(x + 2, 2), at(x + 1, 3)};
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
