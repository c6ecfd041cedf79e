// The span cache of the vector-shape drawer: every rasterised shape is kept as its
// list of coverage spans, keyed by the outline's bytes and the drawing parameters, so
// the same glyph at the same sub-pixel phase and scale is replayed, not rasterised.
#pragma once

#include <cstddef>
#include <vector>

#include "core/base/qotypes.h"

// One run of equal coverage in one pixel row.
struct TSpanRecord {
	i16 x0, x1;    // pixel columns relative to the shape's pixel offset, end exclusive
	i16 y;         // pixel row relative to the shape's origin row
	i8 coverage;   // coverage - 1 (0..31); -1 ends a shape's list
	u8 layer;
};
static_assert(sizeof(TSpanRecord) == 8, "span records are 8 bytes");

// Everything besides the outline that changes the rasterised result. Compared byte
// for byte, so the padding is zeroed.
struct TShapeParams {
	u8 phaseX = 0, phaseY = 0, italic = 0, unused = 0;
	f32 xScale = 0, yScale = 0, stroke0 = 0, stroke1 = 0, cos = 0, sin = 0;
};

class TVecSpanCache {
public:
	// Bounds on what the cache holds; reaching one empties it before the next shape.
	static constexpr std::size_t kMaxRecords = 1u << 20;      // 8 MB of spans
	static constexpr std::size_t kMaxShapes = 1u << 16;
	static constexpr std::size_t kMaxOutlineBytes = 8u << 20;

	TVecSpanCache();

	// The spans of a shape drawn before with equal outline bytes and parameters,
	// ending with a terminator record; null when there is none. Valid until the next
	// call that records.
	const TSpanRecord* Find(const u8* outline, u32 length, const TShapeParams& params) const;

	// Starts the record list of a new shape (the one just looked up).
	void BeginShape(const u8* outline, u32 length, const TShapeParams& params);
	void Append(i16 x0, i16 x1, i16 y, i8 coverage, u8 layer);
	void EndShape();

	void Clear();
	std::size_t GetShapeCount() const { return mNodes.size(); }
	std::size_t GetRecordCount() const { return mRecords.size(); }

private:
	static constexpr u32 kBuckets = 2039;

	struct TNode {
		TShapeParams params;
		u32 hash;
		u32 outlineStart, outlineLength;  // into mOutlineBytes
		u32 spanStart;                    // into mRecords
		i32 next;                         // next node in the bucket, -1 ends
	};

	static u32 Hash(const u8* outline, u32 length, const TShapeParams& params);
	bool Matches(const TNode& node, const u8* outline, u32 length, const TShapeParams& params,
	             u32 hash) const;

	std::vector<i32> mBuckets;
	std::vector<TNode> mNodes;
	std::vector<u8> mOutlineBytes;
	std::vector<TSpanRecord> mRecords;
};
