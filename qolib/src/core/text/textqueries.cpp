// Questions asked of a finished layout: scrolling, extents and links.
#include <algorithm>
#include <climits>

#include "core/text/textlayout.h"
#include "core/text/vecmath.h"

namespace {

i32 FirstLineIndex(f32 firstLine)
{
	return std::max(VecTrunc(firstLine), 0);
}

}  // namespace

i32 TTextLayout::GetBottomScrollLine(f32 scale, i32 spacing) const
{
	f32 used = 0.0f;
	for (i32 i = GetLineCount() - 1; i >= 0; --i) {
		used += (mLines[i]->height + spacing) * scale;
		if (used > mHeight)
			return i + 1;
	}
	return 0;
}

void TTextLayout::GetExtents(TRect& out, f32 scale) const
{
	i32 left = INT_MAX, right = INT_MIN;
	for (i32 i = FirstLineIndex(mFirstLine); i < GetLineCount(); ++i) {
		const TTextLine& line = *mLines[i];
		if (line.runs.empty())
			continue;
		left = std::min(left, VecTrunc(line.xOffset * scale + line.runs.front().x + line.x));
		right = std::max(right, VecTrunc(line.xOffset * scale + line.runs.back().xEnd + line.x));
	}
	// Still the start value when no line from the first shown one on has runs; the width is then
	// empty.
	if (left == INT_MAX) {
		left = 0;
		right = 0;
	}
	out.left = left;
	out.right = right;
	out.top = mTop + VecTrunc(mYOffset * scale);
	out.bottom = VecTrunc(out.top + mTotalHeight * scale);
}

TStr TTextLayout::GetLinkAt(const TPoint& p, i32 spacing) const
{
	f32 y = mTop + mYOffset;
	for (i32 i = FirstLineIndex(mFirstLine); i < GetLineCount(); ++i) {
		const TTextLine& line = *mLines[i];
		// The gap above a line counts as part of it, so neighbouring bands meet without
		// overlapping.
		if (y - spacing <= p.y && p.y < y + line.height) {
			for (const TTextRun& run : line.runs) {
				if (run.x + line.x + line.xOffset <= p.x && p.x < run.xEnd + line.x + line.xOffset)
					return run.linkId;
			}
		}
		y += line.height + spacing;
	}
	return TStr();
}

// A null point clears the link; the result is true only when the link changed.
bool TTextLayout::UpdateHoverLink(const TPoint* p, i32 spacing)
{
	TStr link = p ? GetLinkAt(*p, spacing) : TStr();
	if (link == mHoverLink)
		return false;
	mHoverLink = link;
	return true;
}
