// TQoMiniVecDraw: the anti-aliased vector-shape rasteriser. Outlines (MVC4 glyph
// command bytes) are scan-converted with 4 x 4 subsamples per pixel into runs of equal
// coverage, sent to the device as horizontal lines (or written in software into a
// locked target), and cached as span lists for replay.
#pragma once

#include <vector>

#include "core/base/tcolor.h"
#include "core/text/vecdrawdevice.h"
#include "core/text/vecspancache.h"

class TQoMiniVecDraw {
public:
	static constexpr i32 kCoverageColumns = 3200;  // pixel columns -1600..1599 around a shape
	static constexpr i32 kColumnBias = 1600;
	static constexpr i32 kLayers = 4;
	static constexpr i32 kRampSize = 32;

	// device may be null: nothing is drawn except into targets.
	explicit TQoMiniVecDraw(TVecDrawDevice* device = nullptr);
	virtual ~TQoMiniVecDraw();
	TQoMiniVecDraw(const TQoMiniVecDraw&) = delete;
	TQoMiniVecDraw& operator=(const TQoMiniVecDraw&) = delete;

	TVecDrawDevice* GetDevice() const { return mDevice; }

	void SetStyleColor(u8 style, const TColor& colour, f32 alpha);
	bool Begin(f32 x, f32 y, TVecTargetRef target);
	void DrawShape(const u8* outline, i32 qx, i32 qy);
	void Flush();
	void Finish();
	void Calibrate();

	// Drawing parameters, set before each shape.
	void SetScale(f32 x, f32 y) { mXScale = x; mYScale = y; }
	f32 GetXScale() const { return mXScale; }
	f32 GetYScale() const { return mYScale; }
	void SetRotation(f32 cosine, f32 sine) { mCos = cosine; mSin = sine; }
	void SetItalic(bool italic) { mItalic = italic ? 1 : 0; }
	void SetStrokeWidth(i32 slot, f32 width) { mStrokeWidth[slot & 1] = width; }
	f32 GetStrokeWidth(i32 slot) const { return mStrokeWidth[slot & 1]; }
	// Software blend of target drawing: overwrite, accumulate, or (both 0) normal.
	void SetBlend(bool overwrite, bool accumulate) { mOverwrite = overwrite; mAccumulate = accumulate; }

	// Calibrated offsets added to every line's start x, end x and y.
	void SetLineOffsets(f32 startX, f32 endX, f32 y);
	f32 GetLineOffsetStartX() const { return mLineOffsetStartX; }
	f32 GetLineOffsetEndX() const { return mLineOffsetEndX; }
	f32 GetLineOffsetY() const { return mLineOffsetY; }
	i32 GetVertexCapacity() const { return mVertexCapacity; }

	// Layer colour for coverage 1..32 (tests and diagnostics).
	TColor32 GetLayerColor(i32 layer, i32 coverage) const;
	static i32 GetStyleLayer(u8 style);

	// Statistics: shapes rasterised, shapes replayed from the cache.
	u32 GetRasterisedCount() const { return mRasterised; }
	u32 GetReplayedCount() const { return mReplayed; }
	// Shapes skipped because they lie wholly outside the target or the clip rectangle.
	u32 GetSkippedCount() const { return mSkipped; }
	const TVecSpanCache& GetSpanCache() const { return mCache; }
	void ClearSpanCache() { mCache.Clear(); }

	// Spans in quarter-pixel columns, both ends included, into the current layer's
	// coverage row, relative to the shape; exposed for tests of the coverage rule.
	void AddSpan(i32 a, i32 b);
	// Coverage entries of a layer row (summed deltas of columns before and at col).
	i32 GetCoverageDelta(i32 layer, i32 column) const { return mCoverage[layer][column]; }
	void SetCurrentLayer(i32 layer) { mCurrentLayer = layer & 3; }
	void ResetCoverage();

private:
	struct TShapeEdge {
		f32 x1, y1, x2, y2;
		i32 nextInRow;
		f32 x;
		f32 dxdy;
		u8 style;
		u8 group;
	};

	struct TPoint2 {
		f32 x, y;
	};

	bool MissesClip(const u8* outline) const;
	void ParseOutline(const u8* outline);
	void LineTo(TPoint2 from, TPoint2 to);
	void AddEdge(TPoint2 p1, TPoint2 p2, u8 group);
	void AddStroke(TPoint2 p1, TPoint2 p2, i32 slot);
	void Rasterise();
	void EmitRow();
	void EmitSegment(i32 startColumn, i32 endColumn, i32 pixelRow, TColor32 colour);
	void ReplaySpans(const TSpanRecord* records);
	void FillSpansInTarget();
	void DrawTestSpan(i32 a, i32 b, i32 quarterRow);
	void ReleaseTarget();

	TVecDrawDevice* mDevice;

	i32 mMinRow = 0, mMaxRow = 0, mRowOffset = 0, mRows = 0;
	i32 mVertexCapacity = 256;
	TVecVertex mVertices[256];
	i32 mVertexCount = 0;

	i32 mCurrentStyle = 0;
	TColor32 mEdgeRamps[256][4];

	std::vector<TShapeEdge> mEdges;
	std::vector<i32> mRowHeads;
	std::vector<i32> mActive;

	i32 mOriginX = 0, mOriginY = 0, mPhaseX = 0, mPhaseY = 0, mShapeX = 0;
	i32 mShapeUy = 0, mShapeFx = 0;
	f32 mXScale = 1.0f, mYScale = 1.0f, mCos = 1.0f, mSin = 0.0f;
	f32 mStrokeWidth[2] = {0.0f, 0.0f};
	u8 mItalic = 0;

	// Guard entries after the columns: a span ending in the last column writes its
	// closing delta one further, and a row is read one entry past its last span.
	i32 mCoverage[kLayers][kCoverageColumns + 2];
	i32 mMinX = kCoverageColumns - 1, mMaxX = 0;
	i32 mPixelRow = 0;
	TColor32 mLayerRamps[kLayers][kRampSize];
	i32 mCurrentLayer = 2;
	u8 mLayerDirty[kLayers] = {0, 0, 0, 0};

	// Per-shape parse state.
	u8 mFillA = 0, mFillB = 0;
	u8 mGroup = 2;

	TVecSpanCache mCache;
	bool mRecording = false;
	u32 mRasterised = 0, mReplayed = 0, mSkipped = 0;

	bool mTestSpans = false;
	f32 mLineOffsetStartX = 0.25f, mLineOffsetEndX = 0.25f, mLineOffsetY = 0.25f;

	TVecTargetRef mTarget;
	bool mOverwrite = false, mAccumulate = false;
	u32* mPixels = nullptr;
	i32 mTargetWidth = 0, mTargetHeight = 0, mTargetPitch = 0;
};
