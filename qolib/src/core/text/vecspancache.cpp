/*
 * Keeps the spans of all shapes in one array and finds them through a chained hash table whose
 * links are indices, so growing vectors do not break them. On a miss in Find, BeginShape adds the
 * key, Append adds spans and EndShape closes the list. Shapes are not removed singly; Clear drops
 * them together.
 */
#include "core/text/vecspancache.h"

#include <cstring>

TVecSpanCache::TVecSpanCache() : mBuckets(kBuckets, -1)
{
}

u32 TVecSpanCache::Hash(const u8* outline, u32 length, const TShapeParams& params)
{
	// Eight bytes at a time: every glyph drawn is hashed, so this is on the hot path.
	u64 h = 0x9E3779B97F4A7C15ull ^ length;
	auto mix = [&h](u64 word) {
		h = (h ^ word) * 0xFF51AFD7ED558CCDull;
		h ^= h >> 32;
	};
	auto mixBytes = [&mix](const u8* p, size_t n) {
		for (; n >= 8; p += 8, n -= 8) {
			u64 word;
			std::memcpy(&word, p, 8);
			mix(word);
		}
		// The last 0 to 7 bytes are padded with zeros; the 28-byte parameters give three words and
		// a 4-byte tail. The length in the seed tells padding from real zero bytes in the outline.
		u64 tail = 0;
		std::memcpy(&tail, p, n);
		mix(tail);
	};
	mixBytes(reinterpret_cast<const u8*>(&params), sizeof params);
	mixBytes(outline, length);
	return static_cast<u32>(h);
}

bool TVecSpanCache::Matches(const TNode& node, const u8* outline, u32 length,
                            const TShapeParams& params, u32 hash) const
{
	// The cheap hash and length tests come first; the byte comparisons then rule out a hash
	// collision.
	return node.hash == hash && node.outlineLength == length &&
	       std::memcmp(&node.params, &params, sizeof params) == 0 &&
	       std::memcmp(&mOutlineBytes[node.outlineStart], outline, length) == 0;
}

const TSpanRecord* TVecSpanCache::Find(const u8* outline, u32 length, const TShapeParams& params) const
{
	u32 hash = Hash(outline, length, params);
	for (i32 i = mBuckets[hash % kBuckets]; i >= 0; i = mNodes[i].next) {
		if (Matches(mNodes[i], outline, length, params, hash))
			return &mRecords[mNodes[i].spanStart];
	}
	return nullptr;
}

void TVecSpanCache::BeginShape(const u8* outline, u32 length, const TShapeParams& params)
{
	// Must come before the offsets below are taken, since Clear resets the arrays they index.
	if (mRecords.size() >= kMaxRecords || mNodes.size() >= kMaxShapes ||
	    mOutlineBytes.size() + length > kMaxOutlineBytes)
		Clear();
	u32 hash = Hash(outline, length, params);
	TNode node;
	node.params = params;
	node.hash = hash;
	node.outlineStart = static_cast<u32>(mOutlineBytes.size());
	node.outlineLength = length;
	node.spanStart = static_cast<u32>(mRecords.size());
	node.next = mBuckets[hash % kBuckets];
	mBuckets[hash % kBuckets] = static_cast<i32>(mNodes.size());
	mNodes.push_back(node);
	mOutlineBytes.insert(mOutlineBytes.end(), outline, outline + length);
}

void TVecSpanCache::Append(i16 x0, i16 x1, i16 y, i8 coverage, u8 layer)
{
	mRecords.push_back(TSpanRecord{x0, x1, y, coverage, layer});
}

void TVecSpanCache::EndShape()
{
	// No span count is stored, so without this record a reader would run on into the next shape.
	mRecords.push_back(TSpanRecord{0, 0, 0, -1, 0});
}

void TVecSpanCache::Clear()
{
	mBuckets.assign(kBuckets, -1);
	mNodes.clear();
	mOutlineBytes.clear();
	mRecords.clear();
}
