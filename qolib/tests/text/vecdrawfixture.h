// Helpers for drawer tests: a device that records lines and a software target.
#pragma once

#include <algorithm>
#include <vector>

#include "core/text/mvecwriter.h"
#include "core/text/qominivecdraw.h"

// Records every line and renderer call; draws nothing.
class TRecordingDevice : public TVecDrawDevice {
public:
	// One horizontal segment: a single y and a single colour serve for both ends.
	struct TLine {
		f32 x0, x1, y;
		u32 argb;
	};
	// Grows with each draw until a test clears it.
	std::vector<TLine> lines;
	i32 batches = 0;
	u32 largestBatch = 0;
	i32 redraws = 0;
	TPoint viewportOrigin;
	bool embedded = false;
	f32 viewportScale = 1.0f;

	i32 untextured = 0;
	void SetNoTexture() override { ++untextured; }
	void DrawLineList(const TVecVertex* v, u32 count) override
	{
		++batches;
		largestBatch = std::max(largestBatch, count);
		// Vertices come in pairs, one pair per line, and a last vertex without a partner is
		// ignored. Height and colour are taken from the first of the two.
		for (u32 i = 0; i + 1 < count; i += 2)
			lines.push_back(TLine{v[i].sx, v[i + 1].sx, v[i].sy, v[i].color.GetArgb()});
	}
	void RequestRedraw() override { ++redraws; }
	TPoint GetViewportOrigin() override { return viewportOrigin; }
	bool hasClip = false;
	TRect clip;
	bool GetClipRect(TRect* rect) override
	{
		*rect = clip;
		return hasClip;
	}
	// The scale is written in either case; the return value tells whether it applies.
	bool GetViewportScale(f32* scale) override
	{
		*scale = viewportScale;
		return embedded;
	}
	TVecTargetRef CreateRenderTarget(i32, i32) override { return nullptr; }
	bool BeginRenderTarget(const TVecTargetRef&) override { return false; }
	void EndRenderTarget() override {}
	void FillRect(const TRect&, TColor32) override {}
	void Begin2d() override {}
	void End2d() override {}

	f32 MinY() const
	{
		// Returned unchanged when nothing has been recorded.
		f32 m = 1e30f;
		for (const TLine& l : lines)
			m = std::min(m, l.y);
		return m;
	}
	// Bounds of everything drawn: min x, max x, min y, max y.
	TRect Bounds() const
	{
		// The arguments are left, top, right and bottom. Starting inside out lets the first line
		// replace all four; with no lines the rectangle stays inverted.
		TRect r(1 << 30, 1 << 30, -(1 << 30), -(1 << 30));
		for (const TLine& l : lines) {
			r.left = std::min(r.left, static_cast<i32>(l.x0));
			r.right = std::max(r.right, static_cast<i32>(l.x1));
			r.top = std::min(r.top, static_cast<i32>(l.y));
			// A line covers a full pixel row, so the bottom edge lies one past it and a single
			// line has height 1.
			r.bottom = std::max(r.bottom, static_cast<i32>(l.y) + 1);
		}
		return r;
	}
};

inline u32 Alpha(u32 argb) { return argb >> 24; }
