// The software path of the vector drawer: line segments written into a locked target.
#include <algorithm>

#include "core/text/qominivecdraw.h"
#include "core/text/vecmath.h"

namespace {

u32 Channel(u32 argb, u32 shift) { return (argb >> shift) & 0xFF; }

u32 BlendNormal(u32 p, u32 k, u32 alpha)
{
	u32 out = p & 0xFF000000u;
	for (u32 shift = 0; shift < 24; shift += 8)
		out |= ((Channel(p, shift) * (255 - alpha) + Channel(k, shift) * alpha) / 255) << shift;
	return out;
}

u32 BlendAccumulate(u32 p, u32 k, u32 alpha)
{
	const u32 beta = p >> 24;
	const u32 total = beta + alpha;
	u32 out = std::min(total, 255u) << 24;
	for (u32 shift = 0; shift < 24; shift += 8)
		out |= ((Channel(p, shift) * beta + Channel(k, shift) * alpha) / total) << shift;
	return out;
}

}  // namespace

void TQoMiniVecDraw::FillSpansInTarget()
{
	if (!mPixels)
		return;
	for (i32 i = 0; i + 1 < mVertexCount; i += 2) {
		const TVecVertex& a = mVertices[i];
		const TVecVertex& b = mVertices[i + 1];
		const i32 row = VecTrunc(a.sy);
		if (row < 0 || row >= mTargetHeight)
			continue;
		// The end is exclusive, so clamping it to the width lets a span reach the
		// last column.
		const i32 x0 = std::max(VecTrunc(a.sx), 0);
		const i32 x1 = std::min(VecTrunc(b.sx), mTargetWidth);
		const u32 k = a.color.GetArgb();
		const u32 alpha = k >> 24;
		if (mAccumulate && alpha == 0)
			continue;
		u32* line = mPixels + static_cast<size_t>(row) * mTargetPitch;
		for (i32 x = x0; x < x1; ++x) {
			if (mOverwrite)
				line[x] = k;
			else if (mAccumulate)
				line[x] = BlendAccumulate(line[x], k, alpha);
			else
				line[x] = BlendNormal(line[x], k, alpha);
		}
	}
}
