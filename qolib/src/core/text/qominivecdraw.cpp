/*
 * Turns glyph outlines into horizontal pixel runs with partial coverage, sent to a device as lines
 * or filled into a locked target. DrawShape skips shapes outside the clip and replays cached
 * spans; otherwise ParseOutline files edges by sub-row, Rasterise sweeps them, AddSpan gathers
 * coverage per layer and EmitRow makes the runs. EmitSegment queues these as vertex pairs until
 * Flush. Begin must come first, as it sets origin and target; Finish draws what is still queued
 * and gives the target back.
 */
#include "core/text/qominivecdraw.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/text/mvecwriter.h"
#include "core/text/vecmath.h"

namespace {

constexpr i32 kRowsPerScale = 1024;
// Sub-rows of the row table at most; taller shapes are clipped to it.
constexpr i32 kMaxRows = 65536;
// Quarter-pixel positions are kept well inside i32 arithmetic.
constexpr f32 kMaxQuarter = 1.0e7f;
constexpr i32 kMaxOrigin = 1 << 24;
constexpr i32 kMaxColumn = 1 << 24;

i16 ReadCoord(const u8* p) { return static_cast<i16>(p[0] | (p[1] << 8)); }

// Bytes of an outline up to and including its end byte, or up to and including the
// first byte that is no command (which ends the shape as well).
u32 OutlineLength(const u8* outline)
{
	// Bytes per command, indexed by the command byte; they must agree with the steps in
	// ParseOutline, MissesClip and TMiniVecFont::CheckOutline.
	static const u8 kSteps[9] = {0, 1, 2, 2, 5, 5, 9, 4, 0};
	u32 pos = 0;
	for (;;) {
		u8 cmd = outline[pos];
		if (cmd == kVecCmdEnd || cmd == 0 || cmd > kVecCmdEnd)
			return pos + 1;
		pos += kSteps[cmd];
	}
}

}  // namespace

TQoMiniVecDraw::TQoMiniVecDraw(TVecDrawDevice* device) : mDevice(device)
{
	std::memset(mCoverage, 0, sizeof mCoverage);
	mEdges.reserve(512);
	mRowHeads.assign(4096, -1);
}

TQoMiniVecDraw::~TQoMiniVecDraw()
{
	ReleaseTarget();
}

// EmitRow draws layers from 0 up, so strokes (style 255 for slot 0, 254 for slot 1) go beneath the
// fills, and style 1 lies over the other fill styles.
i32 TQoMiniVecDraw::GetStyleLayer(u8 style)
{
	switch (style) {
		case 1: return 3;
		case 254: return 1;
		case 255: return 0;
		default: return 2;
	}
}

void TQoMiniVecDraw::SetLineOffsets(f32 startX, f32 endX, f32 y)
{
	mLineOffsetStartX = startX;
	mLineOffsetEndX = endX;
	mLineOffsetY = y;
}

TColor32 TQoMiniVecDraw::GetLayerColor(i32 layer, i32 coverage) const
{
	return mLayerRamps[layer & 3][VecClamp(coverage, 1, kRampSize) - 1];
}

void TQoMiniVecDraw::SetStyleColor(u8 style, const TColor& colour, f32 alpha)
{
	TColor32 c(colour);
	const u32 a = static_cast<u32>(VecClamp(VecTrunc(c.GetAlpha() * static_cast<f64>(alpha)), 0, 255));
	static const u32 kEdge[4] = {17, 40, 73, 128};
	for (i32 i = 0; i < 4; ++i)
		mEdgeRamps[style][i] = TColor32(c.GetRed(), c.GetGreen(), c.GetBlue(), static_cast<u8>((kEdge[i] * a) >> 8));
	TColor32* ramp = mLayerRamps[GetStyleLayer(style)];
	for (u32 k = 1; k <= kRampSize; ++k) {
		// A pixel has 4 sub-rows of 4 quarter columns, so 16 is full: at alpha 255, coverage 8
		// gives (16 * 8 * 255) >> 8 = 127 and 16 gives 255. Styles on one layer share its ramp, so
		// the last one set counts.
		u32 alphaK = k <= 16 ? (16 * k * a) >> 8 : (255 * a) >> 8;
		ramp[k - 1] = TColor32(c.GetRed(), c.GetGreen(), c.GetBlue(), static_cast<u8>(alphaK));
	}
}

bool TQoMiniVecDraw::Begin(f32 x, f32 y, TVecTargetRef target)
{
	mOriginX = VecClamp(VecTrunc(x), -kMaxOrigin, kMaxOrigin);
	mOriginY = VecClamp(VecTrunc(y), -kMaxOrigin, kMaxOrigin);
	// For x = 10.6 the origin is 10 and the phase 42 % 4 = 2 quarters. A negative x can give a
	// negative phase, which DrawShape settles when it splits the sum.
	mPhaseX = VecTrunc(4.0 * x) % 4;
	mPhaseY = VecTrunc(4.0 * y) % 4;
	if (!target && mDevice)
		mDevice->SetNoTexture();
	if (target != mTarget) {
		// Queued spans belong to the old target, so they are drawn before it is replaced. An
		// unchanged target keeps its lock across calls.
		Finish();
		mTarget = target;
		if (mTarget) {
			i32 pitch = 0;
			if (mTarget->Lock(&mPixels, &pitch)) {
				mTargetWidth = mTarget->GetWidth();
				mTargetHeight = mTarget->GetHeight();
				mTargetPitch = pitch;
			} else {
				mPixels = nullptr;
			}
		}
	}
	return true;
}

void TQoMiniVecDraw::ReleaseTarget()
{
	if (mTarget && mPixels)
		mTarget->Unlock();
	mPixels = nullptr;
	mTarget.reset();
}

void TQoMiniVecDraw::Flush()
{
	if (mVertexCount > 0) {
		if (mTarget)
			FillSpansInTarget();
		else if (mDevice)
			mDevice->DrawLineList(mVertices, static_cast<u32>(mVertexCount));
	}
	mVertexCount = 0;
}

void TQoMiniVecDraw::Finish()
{
	// Queued spans go into pixels that are held only under the lock, so this comes before the
	// release.
	Flush();
	if (mTarget) {
		bool hadPixels = mPixels != nullptr;
		ReleaseTarget();
		if (hadPixels && mDevice)
			mDevice->RequestRedraw();
	}
}

void TQoMiniVecDraw::DrawShape(const u8* outline, i32 qx, i32 qy)
{
	if (!outline)
		return;
	const i32 ux = VecClamp(qx, -kMaxOrigin, kMaxOrigin) + mPhaseX;
	const i32 uy = VecClamp(qy, -kMaxOrigin, kMaxOrigin) + mPhaseY;
	// The position splits into whole pixels and quarters: qx 7 with phase 2 makes 9, so mShapeX is
	// 2 and mShapeFx 1. For negative sums the shift rounds down and the mask stays within 0 to 3.
	mShapeFx = ux & 3;
	mShapeX = ux >> 2;
	mShapeUy = uy;

	// The cache key holds what shapes the spans apart from whole-pixel position and colour; a new
	// setting that moves edges has to be added here.
	TShapeParams params;
	params.phaseX = static_cast<u8>(mShapeFx);
	params.phaseY = static_cast<u8>(uy & 3);
	params.italic = mItalic;
	params.xScale = mXScale;
	params.yScale = mYScale;
	params.stroke0 = mStrokeWidth[0];
	params.stroke1 = mStrokeWidth[1];
	params.cos = mCos;
	params.sin = mSin;
	const u32 length = OutlineLength(outline);

	// A shape wholly off the target costs as much to scan-convert as a visible one
	// (a huge font size, a scale of a million): skip it whole, drawn or cached.
	if (!mTestSpans && MissesClip(outline)) {
		++mSkipped;
		return;
	}

	mRecording = !mTestSpans;
	if (mRecording) {
		if (const TSpanRecord* spans = mCache.Find(outline, length, params)) {
			++mReplayed;
			ReplaySpans(spans);
			return;
		}
		mCache.BeginShape(outline, length, params);
	}
	++mRasterised;

	mRows = VecClamp(VecTrunc(mYScale + 1.0), 1, kMaxRows / kRowsPerScale) * kRowsPerScale;
	if (static_cast<i32>(mRowHeads.size()) < mRows) {
		size_t cap = mRowHeads.size();
		while (static_cast<i32>(cap) < mRows)
			cap *= 2;
		mRowHeads.resize(cap);
	}
	// Growing the vector fills new entries with 0, which is a valid edge index, so the lists are
	// emptied only afterwards.
	std::fill(mRowHeads.begin(), mRowHeads.begin() + mRows, -1);
	mRowOffset = mRows / 2;

	ParseOutline(outline);
	Rasterise();
	if (mRecording)
		mCache.EndShape();
	mRecording = false;
}

// Tests the outline's transformed bounding box against the target or the device clip. It errs
// towards false: without a clip rectangle, or with bounds that are not finite, the shape is drawn.
bool TQoMiniVecDraw::MissesClip(const u8* outline) const
{
	TRect clip;
	if (mTarget) {
		if (!mPixels)
			return false;
		clip = TRect(0, 0, mTargetWidth, mTargetHeight);
	} else if (!mDevice || !mDevice->GetClipRect(&clip)) {
		return false;
	}

	// Bounds of every point of the outline: a curve stays inside its control points.
	f64 x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
	auto add = [&](const u8* p) {
		const f64 x = ReadCoord(p) / 128.0, y = ReadCoord(p + 2) / 128.0;
		x0 = std::min(x0, x), x1 = std::max(x1, x);
		y0 = std::min(y0, y), y1 = std::max(y1, y);
	};
	for (const u8* p = outline;;) {
		const u8 cmd = *p;
		if (cmd == kVecCmdMove || cmd == kVecCmdLine) {
			add(p + 1);
			p += 5;
		} else if (cmd == kVecCmdCurve) {
			add(p + 1);
			add(p + 5);
			p += 9;
		} else if (cmd == kVecCmdGroup) {
			p += 1;
		} else if (cmd == kVecCmdStyleA || cmd == kVecCmdStyleB) {
			p += 2;
		} else if (cmd == kVecCmdColor) {
			p += 4;
		} else {
			break;
		}
	}
	if (x0 > x1)
		return true;  // no point, nothing to draw
	// Strokes reach out by their width, divided by the scale across the edge.
	const f64 reach = 4.0 * std::max(std::fabs(mStrokeWidth[0]), std::fabs(mStrokeWidth[1])) /
	                  std::max(std::min(std::fabs(mXScale), std::fabs(mYScale)), 1e-30f);
	// LineTo stops at the first zero width, so slot 0 decides whether there are strokes. Width 0.5
	// at scales 8 and 4 reaches 4 * 0.5 / 4 = 0.5 units.
	if (mStrokeWidth[0] != 0.0f && mXScale != 0.0f && mYScale != 0.0f) {
		x0 -= reach, x1 += reach;
		y0 -= reach, y1 += reach;
	}

	// The corners through italic, scale and rotation, in quarter pixels.
	f64 qx0 = 1e300, qy0 = 1e300, qx1 = -1e300, qy1 = -1e300;
	for (i32 corner = 0; corner < 4; ++corner) {
		f64 x = corner & 1 ? x1 : x0, y = corner & 2 ? y1 : y0;
		if (mItalic)
			x -= y / 3.0;
		x *= mXScale;
		y *= mYScale;
		if (mSin != 0.0f) {
			const f64 rx = x * mCos - y * mSin, ry = x * mSin + y * mCos;
			x = rx, y = ry;
		}
		qx0 = std::min(qx0, x), qx1 = std::max(qx1, x);
		qy0 = std::min(qy0, y), qy1 = std::max(qy1, y);
	}
	if (!std::isfinite(qx0) || !std::isfinite(qx1) || !std::isfinite(qy0) || !std::isfinite(qy1))
		return false;

	// Pixels as the rasteriser places them, with a margin for rounding and line offsets.
	constexpr f64 kMargin = 2.0;
	const f64 left = mOriginX + mShapeX + (qx0 + mShapeFx) / 4.0 - kMargin;
	const f64 right = mOriginX + mShapeX + (qx1 + mShapeFx) / 4.0 + kMargin;
	const f64 top = mOriginY + (qy0 + mShapeUy) / 4.0 - kMargin;
	const f64 bottom = mOriginY + (qy1 + mShapeUy) / 4.0 + kMargin;
	return right < clip.left || left > clip.right || bottom < clip.top || top > clip.bottom;
}

void TQoMiniVecDraw::ParseOutline(const u8* outline)
{
	mEdges.clear();
	// An inverted range, so an outline without edges makes Rasterise skip its loop.
	mMinRow = 99999;
	mMaxRow = -99999;
	// Groups 0 and 1 are kept for the two stroke slots; fills use 2 and 3.
	mGroup = 2;
	mFillA = mFillB = 0;
	u8 colourStyles = 0;
	u8 styleBase = 0;
	// Style 0 maps to layer 2, so that layer is transparent until a colour command sets it.
	SetStyleColor(0, TColor(0, 0, 0, 0), 1.0f);

	auto point = [](const u8* p) { return TPoint2{ReadCoord(p) / 128.0f, ReadCoord(p + 2) / 128.0f}; };
	// Style numbers count on from the colours defined before the latest group command: with two
	// defined, style 1 becomes 3. The cap of 253 keeps clear of 254 and 255, which mark strokes.
	auto fill = [&styleBase](u8 s) -> u8 {
		return s == 0 ? 0 : static_cast<u8>(std::min<u32>(s + styleBase, 253));
	};

	TPoint2 current{0, 0};
	for (const u8* p = outline;;) {
		switch (*p) {
			case kVecCmdGroup:
				// Four group slots: further groups share the last one.
				if (mGroup < 3)
					++mGroup;
				styleBase = colourStyles;
				mFillA = mFillB = 0;
				p += 1;
				break;
			case kVecCmdStyleA:
				mFillA = fill(p[1]);
				p += 2;
				break;
			case kVecCmdStyleB:
				mFillB = fill(p[1]);
				p += 2;
				break;
			case kVecCmdMove:
				current = point(p + 1);
				p += 5;
				break;
			case kVecCmdLine: {
				TPoint2 to = point(p + 1);
				LineTo(current, to);
				current = to;
				p += 5;
				break;
			}
			case kVecCmdCurve: {
				// Three straight pieces at t = 1/3, 2/3, 1.
				TPoint2 q = point(p + 1), e = point(p + 5), p0 = current;
				for (i32 i = 1; i <= 3; ++i) {
					f32 t = i / 3.0f;
					// From 0 to 0 with control point 9, t = 1/3 gives 6 - 2 = 4 and t = 2/3 gives
					// 12 - 8 = 4.
					TPoint2 to{p0.x + 2 * t * (q.x - p0.x) + t * t * (p0.x - 2 * q.x + e.x),
					           p0.y + 2 * t * (q.y - p0.y) + t * t * (p0.y - 2 * q.y + e.y)};
					// The last piece takes the stored end point itself, so rounding leaves no gap
					// before the next edge.
					if (i == 3)
						to = e;
					LineTo(current, to);
					current = to;
				}
				p += 9;
				break;
			}
			case kVecCmdColor:
				if (colourStyles < 253)
					++colourStyles;
				SetStyleColor(colourStyles, TColor(p[1] / 255.0f, p[2] / 255.0f, p[3] / 255.0f, 1.0f), 1.0f);
				p += 4;
				break;
			default:  // the end byte, or a byte outside the format, ends the shape
				return;
		}
	}
}

void TQoMiniVecDraw::LineTo(TPoint2 from, TPoint2 to)
{
	if (from.x == to.x && from.y == to.y)
		return;  // no direction, no edge, no stroke
	for (i32 s = 0; s < 2 && mStrokeWidth[s] != 0.0f; ++s)
		AddStroke(from, to, s);
	AddEdge(from, to, mGroup);
}

void TQoMiniVecDraw::AddStroke(TPoint2 p1, TPoint2 p2, i32 slot)
{
	if (mXScale == 0.0f || mYScale == 0.0f)
		return;
	const f32 r = 4.0f * mStrokeWidth[slot];
	const f32 dx = p2.x - p1.x, dy = p2.y - p1.y;
	const f32 len = std::sqrt(dx * dx + dy * dy);
	if (!(len > 0.0f))
		return;
	const f32 ux = dx / len * r / mXScale;
	const f32 uy = dy / len * r / mYScale;
	// A band around the segment with a pointed tip at each end. From (0,0) to (1,0) with width 0.5
	// and scale 4, ux is 0.5: the sides lie at y -0.5 and 0.5, the tips at x -0.5 and 1.5.
	const TPoint2 hex[6] = {
		{p1.x + uy, p1.y - ux}, {p1.x - ux, p1.y - uy}, {p1.x - uy, p1.y + ux},
		{p2.x - uy, p2.y + ux}, {p2.x + ux, p2.y + uy}, {p2.x + uy, p2.y - ux},
	};
	// AddEdge takes its style from the fill fields, so they are borrowed here and put back for the
	// outline's own edge.
	const u8 savedA = mFillA, savedB = mFillB;
	mFillA = 1;
	mFillB = 0;
	for (i32 i = 0; i < 6; ++i)
		AddEdge(hex[i], hex[(i + 1) % 6], static_cast<u8>(slot));
	mFillA = savedA;
	mFillB = savedB;
}

void TQoMiniVecDraw::AddEdge(TPoint2 p1, TPoint2 p2, u8 group)
{
	if (mItalic) {
		p1.x -= p1.y / 3.0f;
		p2.x -= p2.y / 3.0f;
	}
	p1.x *= mXScale;
	p1.y *= mYScale;
	p2.x *= mXScale;
	p2.y *= mYScale;
	if (mSin != 0.0f) {
		TPoint2 a = p1, b = p2;
		p1 = {a.x * mCos - a.y * mSin, a.x * mSin + a.y * mCos};
		p2 = {b.x * mCos - b.y * mSin, b.x * mSin + b.y * mCos};
	}
	if (!std::isfinite(p1.x) || !std::isfinite(p1.y) || !std::isfinite(p2.x) || !std::isfinite(p2.y))
		return;
	bool reversed = false;
	if (p2.y < p1.y) {
		std::swap(p1, p2);
		reversed = true;
	}
	u8 style = mFillA ? mFillA : mFillB;
	// For strokes the style carries the direction: edges given downward get 0, the others 1, which
	// Rasterise counts as -1 and +1.
	if (group < 2 && !reversed)
		style = 0;

	// Sub-rows are clamped to the row table, so a rotated or very wide shape is
	// clipped instead of indexing outside it.
	auto subRow = [this](f32 y) -> i32 {
		f32 lo = static_cast<f32>(-mRowOffset - 2), hi = static_cast<f32>(mRows - mRowOffset + 1);
		y = std::clamp(y, lo, hi);
		return y >= 0 ? VecTrunc(y) : VecTrunc(y - 1.0f);
	};
	const i32 first = subRow(p1.y), last = subRow(p2.y);
	// From y 1.2 to 1.8 no whole sub-row is crossed, so there is nothing to sample. Past this test
	// y1 and y2 differ, so the slope in Rasterise has no zero divisor.
	if (first == last)
		return;
	const i32 firstIndex = std::max(first + mRowOffset, 0);
	const i32 lastIndex = std::min(last + mRowOffset, mRows - 1);
	if (firstIndex > lastIndex)
		return;

	TShapeEdge e;
	e.x1 = std::clamp(p1.x, -kMaxQuarter, kMaxQuarter);
	e.y1 = p1.y;
	e.x2 = std::clamp(p2.x, -kMaxQuarter, kMaxQuarter);
	e.y2 = p2.y;
	e.x = 0.0f;
	e.dxdy = 0.0f;
	e.style = style;
	e.group = group;
	e.nextInRow = mRowHeads[firstIndex];
	mRowHeads[firstIndex] = static_cast<i32>(mEdges.size());
	mEdges.push_back(e);
	mMinRow = std::min(mMinRow, firstIndex);
	mMaxRow = std::max(mMaxRow, lastIndex);
}

void TQoMiniVecDraw::Rasterise()
{
	mCurrentLayer = GetStyleLayer(0);
	mCurrentStyle = 0;
	mActive.clear();
	i32 start = -999, end = -999;
	u8 slots[4] = {0, 0, 0, 0};
	i32 winding[2] = {0, 0};
	const f32 fx = static_cast<f32>(mShapeFx);

	for (i32 r = mMinRow; r <= mMaxRow; ++r) {
		const i32 yc = r - mRowOffset;
		const f32 ycf = static_cast<f32>(yc);
		mPixelRow = ((yc + mShapeUy) >> 2) + mOriginY;

		// Drop finished edges, step the rest, keep them in x order (nearly sorted).
		size_t kept = 0;
		for (i32 idx : mActive) {
			TShapeEdge& e = mEdges[idx];
			if (e.y2 < ycf)
				continue;
			e.x += e.dxdy;
			mActive[kept++] = idx;
		}
		mActive.resize(kept);
		for (size_t i = 1; i < mActive.size(); ++i) {
			i32 v = mActive[i];
			size_t j = i;
			while (j > 0 && mEdges[mActive[j - 1]].x > mEdges[v].x) {
				mActive[j] = mActive[j - 1];
				--j;
			}
			mActive[j] = v;
		}
		for (i32 idx = mRowHeads[r]; idx >= 0; idx = mEdges[idx].nextInRow) {
			TShapeEdge& e = mEdges[idx];
			e.dxdy = (e.x2 - e.x1) / (e.y2 - e.y1);
			e.x = (ycf - e.y1) * e.dxdy + e.x1 + fx;
			auto at = std::find_if(mActive.begin(), mActive.end(),
			                       [&](i32 other) { return !(mEdges[other].x < e.x); });
			mActive.insert(at, idx);
		}
		mRowHeads[r] = -1;

		for (i32 idx : mActive) {
			const TShapeEdge& e = mEdges[idx];
			if (!(e.y1 < ycf))
				continue;
			u8 style = 0;
			// The area left of this edge takes the style of the highest filled group, so later
			// groups cover earlier ones and fills cover strokes.
			for (i32 g = mGroup; g >= 0; --g) {
				if (slots[g]) {
					style = slots[g];
					break;
				}
			}
			// Nearly flat edges can have huge slopes; keep columns in safe arithmetic.
			const i32 xi = VecClamp(VecRound(e.x), -kMaxColumn, kMaxColumn);
			if (style == 0) {
				if (start != end)
					AddSpan(start, end);
				start = end = xi;
			} else {
				if (style != mCurrentStyle) {
					if (start != end)
						AddSpan(start, end);
					start = end;
					mCurrentStyle = style;
					mCurrentLayer = GetStyleLayer(style);
				}
				end = xi;
			}
			// Strokes fill while their winding is not zero, so overlapping segments can join up.
			// Fills toggle instead: a second edge of the same style closes the area, and one of
			// another style takes over.
			if (e.group < 2) {
				winding[e.group] += e.style ? 1 : -1;
				slots[e.group] = winding[e.group] ? static_cast<u8>(255 - e.group) : 0;
			} else {
				slots[e.group] = slots[e.group] != e.style ? e.style : 0;
			}
		}
		if (start != end)
			AddSpan(start, end);
		start = end;

		if (((yc + mShapeUy) & 3) == 3)
			EmitRow();
	}
	// The last pixel row may have had fewer than four sub-rows. If it was already emitted, no
	// layer is dirty and this draws nothing.
	EmitRow();
}

void TQoMiniVecDraw::AddSpan(i32 a, i32 b)
{
	// Stores only changes of coverage, with b inclusive. Leaving out the bias, 5 to 13 adds 3 at
	// column 1, 1 at column 2, -2 at 3 and -2 at 4, which sums to 3, 4, 2, 0.
	const i32 s = std::max((a + kColumnBias * 4) >> 2, 0);
	i32 e = (b + kColumnBias * 4 + 1) >> 2;
	if (e < 0 || s >= kCoverageColumns)
		return;
	e = std::min(e, kCoverageColumns - 1);
	i32* row = mCoverage[mCurrentLayer];
	row[s] += 4 - (a & 3);
	row[s + 1] += a & 3;
	row[e] += ((b + 1) & 3) - 4;
	row[e + 1] -= (b + 1) & 3;
	mMinX = std::min(mMinX, s);
	mMaxX = std::max(mMaxX, e);
	mLayerDirty[mCurrentLayer] = 1;
}

void TQoMiniVecDraw::ResetCoverage()
{
	std::memset(mCoverage, 0, sizeof mCoverage);
	std::memset(mLayerDirty, 0, sizeof mLayerDirty);
	mMinX = kCoverageColumns - 1;
	mMaxX = 0;
}

void TQoMiniVecDraw::EmitRow()
{
	const i32 maxX = std::min(mMaxX + 1, kCoverageColumns);
	for (i32 layer = 0; layer < kLayers; ++layer) {
		if (!mLayerDirty[layer])
			continue;
		mLayerDirty[layer] = 0;
		i32* row = mCoverage[layer];
		i32 coverage = 0, runStart = mMinX;
		// The running sum turns the changes back into coverage; four sub-rows of a span from 5 to
		// 13 make 12, 16 and 8. Going on to maxX + 1 closes the last run, and clearing entries as
		// they are read leaves the next pixel row at zero.
		for (i32 x = mMinX; x <= maxX + 1; ++x) {
			const i32 next = coverage + row[x];
			row[x] = 0;
			if (next != coverage || x == maxX + 1) {
				if (coverage >= 1) {
					// Overlapping spans can sum beyond the ramp; the ramp's end is full.
					const i32 index = std::min(coverage, kRampSize) - 1;
					EmitSegment(runStart, x, mPixelRow, mLayerRamps[layer][index]);
					// Recorded relative to the shape's position, with layer and ramp index instead
					// of a colour, so ReplaySpans can place and colour it anew.
					if (mRecording)
						mCache.Append(static_cast<i16>(runStart - kColumnBias), static_cast<i16>(x - kColumnBias),
						              static_cast<i16>(mPixelRow - mOriginY - (mShapeUy >> 2)),
						              static_cast<i8>(index), static_cast<u8>(layer));
				}
				coverage = next;
				runStart = x;
			}
		}
	}
	mMinX = kCoverageColumns - 1;
	mMaxX = 0;
}

void TQoMiniVecDraw::EmitSegment(i32 startColumn, i32 endColumn, i32 pixelRow, TColor32 colour)
{
	// The calibrated offsets correct the device's line rule; segments filled into a
	// target in software keep their exact columns (a negative end offset would drop
	// every run's last pixel there).
	const bool device = !mTarget;
	const f32 base = static_cast<f32>(mShapeX + mOriginX - kColumnBias);
	const f32 y = static_cast<f32>(pixelRow) + (device ? mLineOffsetY : 0.0f);
	TVecVertex& v0 = mVertices[mVertexCount++];
	TVecVertex& v1 = mVertices[mVertexCount++];
	v0.sx = base + static_cast<f32>(startColumn) + (device ? mLineOffsetStartX : 0.0f);
	v1.sx = base + static_cast<f32>(endColumn) + (device ? mLineOffsetEndX : 0.0f);
	v0.sy = v1.sy = y;
	v0.color = v1.color = colour;
	if (mVertexCount >= mVertexCapacity)
		Flush();
}

void TQoMiniVecDraw::ReplaySpans(const TSpanRecord* records)
{
	const i32 rowBase = mOriginY + (mShapeUy >> 2);
	// A record with negative coverage ends the list.
	for (const TSpanRecord* r = records; r->coverage >= 0; ++r)
		EmitSegment(r->x0 + kColumnBias, r->x1 + kColumnBias, r->y + rowBase,
		            mLayerRamps[r->layer & 3][r->coverage]);
}

void TQoMiniVecDraw::DrawTestSpan(i32 a, i32 b, i32 quarterRow)
{
	// Calibration spans are drawn at once in the edge colour, whole pixels only.
	mShapeX = 0;
	// Quarters 5 to 13 touch pixels 1 to 3, so the end column is 4; the bias is added because
	// EmitSegment takes it off.
	EmitSegment((a >> 2) + kColumnBias, (b >> 2) + 1 + kColumnBias, (quarterRow >> 2) + mOriginY,
	            mEdgeRamps[mCurrentStyle][3]);
}
