/*
 * Checks an MVC4 font buffer once on construction, then answers glyph queries from it by record
 * index. The constructor sets mGlyphCount and mCodes before ComputeMetrics, which measures glyphs
 * through the same accessors that callers use. A buffer that fails Validate leaves the count at 0,
 * so lookups give -1 and field reads 0. GetMargin and GetScaleForSize read the margin globals on
 * each call, while mFitScale keeps the values from construction.
 */
#include "core/text/minivecfont.h"

#include <algorithm>
#include <cstring>

#include "core/text/mvecwriter.h"

f32 gFontTopMargin = 0.15f;
f32 gFontBottomMargin = 0.05f;
u8 gTightFontMetrics = 0;

namespace {

constexpr u32 kHeaderSize = 12;
constexpr u32 kRecordSize = 18;
constexpr u32 kCodeW = 87;
constexpr u32 kCodeY = 121;
constexpr u32 kCodeUnderscore = 95;

// The u32 cast keeps a top byte of 128 or more from being shifted into the sign bit of an int.
u32 ReadU32(const u8* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (u32(p[3]) << 24); }
i16 ReadI16(const u8* p) { return static_cast<i16>(p[0] | (p[1] << 8)); }

}  // namespace

bool TMiniVecFont::CheckOutline(const u8* bytes, u32 size, u32* length)
{
	u32 pos = 0;
	while (pos < size) {
		u32 step;
		switch (bytes[pos]) {
			case kVecCmdGroup: step = 1; break;
			case kVecCmdStyleA:
			case kVecCmdStyleB: step = 2; break;
			case kVecCmdMove:
			case kVecCmdLine: step = 5; break;
			case kVecCmdCurve: step = 9; break;
			case kVecCmdColor: step = 4; break;
			case kVecCmdEnd:
				if (length)
					*length = pos + 1;
				return true;
			default: return false;
		}
		// pos is below size here, so the subtraction cannot wrap. A command that just fills the
		// buffer passes, but the loop then ends without an end byte and fails.
		if (step > size - pos)
			return false;
		pos += step;
	}
	return false;
}

TMiniVecFont::TMiniVecFont(u8* data, u32 size) : mData(data), mSize(data ? size : 0)
{
	if (!Validate())
		return;
	mGlyphCount = mData[4] | (mData[5] << 8);
	mCodes.resize(mGlyphCount);
	for (i32 i = 0; i < mGlyphCount; ++i)
		mCodes[i] = ReadU32(&mData[kHeaderSize + kRecordSize * i]);
	ComputeMetrics();
}

TMiniVecFont::~TMiniVecFont() = default;

// Everything the accessors and the rasteriser later read is checked once here, so a
// broken file can never make them read outside the buffer.
bool TMiniVecFont::Validate() const
{
	if (!mData || mSize < kHeaderSize || std::memcmp(mData.get(), "MVC4", 4) != 0)
		return false;
	u32 count = mData[4] | (mData[5] << 8);
	if (count > (mSize - kHeaderSize) / kRecordSize)
		return false;
	for (u32 i = 0; i < count; ++i) {
		const u8* record = &mData[kHeaderSize + kRecordSize * i];
		if (i > 0 && ReadU32(record) <= ReadU32(record - kRecordSize))
			return false;  // bisection needs ascending codes
		u32 offset = ReadU32(record + 14);
		if (offset >= mSize || !CheckOutline(&mData[offset], mSize - offset, nullptr))
			return false;
	}
	return true;
}

void TMiniVecFont::ComputeMetrics()
{
	// A font without "W" (or "y" in tight mode) is outside the format; it reports 0.
	i32 w = FindGlyph(kCodeW);
	mTop = w >= 0 ? -GetInkTop(w) : 0.0f;

	if (gTightFontMetrics) {
		i32 y = FindGlyph(kCodeY);
		mBottom = y >= 0 ? GetInkBottom(y) : 0.0f;
	} else {
		mBottom = 0.0f;
		// Codes ascend, so the loop can stop at the first one past ASCII. The underscore's depth
		// does not count towards the descent.
		for (i32 i = 0; i < mGlyphCount && mCodes[i] < 128; ++i) {
			if (mCodes[i] != kCodeUnderscore)
				mBottom = std::max(mBottom, GetInkBottom(i));
		}
	}

	// GetMargin needs mTop and mBottom, so this comes after both. With ascent 0.9375, a glyph
	// reaching 1.875 above the baseline gives up = 2 and a fit scale of 0.5.
	const f32 ascent = mTop + GetMargin(true);
	const f32 descent = mBottom + GetMargin(false);
	mFitScale.assign(mGlyphCount, 1.0f);
	for (i32 i = 0; i < mGlyphCount; ++i) {
		f32 up = ascent > 0.0f ? -GetInkTop(i) / ascent : 0.0f;
		f32 down = descent > 0.0f ? GetInkBottom(i) / descent : 0.0f;
		if (up > 1.0f || down > 1.0f)
			mFitScale[i] = 1.0f / std::max(up, down);
	}
}

i32 TMiniVecFont::FindGlyph(u32 code) const
{
	auto it = std::lower_bound(mCodes.begin(), mCodes.end(), code);
	if (it == mCodes.end() || *it != code)
		return -1;
	return static_cast<i32>(it - mCodes.begin());
}

f32 TMiniVecFont::RecordI16(i32 index, u32 field) const
{
	if (index < 0 || index >= mGlyphCount)
		return 0.0f;
	return ReadI16(&mData[kHeaderSize + kRecordSize * index + field]) / 128.0f;
}

f32 TMiniVecFont::GetLeft(i32 index) const { return RecordI16(index, 4); }
f32 TMiniVecFont::GetRight(i32 index) const { return RecordI16(index, 6); }
f32 TMiniVecFont::GetInkTop(i32 index) const { return RecordI16(index, 8); }
f32 TMiniVecFont::GetInkBottom(i32 index) const { return RecordI16(index, 10); }
f32 TMiniVecFont::GetAdvance(i32 index) const { return RecordI16(index, 12); }

const u8* TMiniVecFont::GetOutline(i32 index) const
{
	if (index < 0 || index >= mGlyphCount)
		return nullptr;
	return &mData[ReadU32(&mData[kHeaderSize + kRecordSize * index + 14])];
}

f32 TMiniVecFont::GetFitScale(i32 index) const
{
	if (index < 0 || index >= mGlyphCount)
		return 1.0f;
	return mFitScale[index];
}

f32 TMiniVecFont::GetInkFraction()
{
	return 1.0f - gFontTopMargin - gFontBottomMargin;
}

f32 TMiniVecFont::GetMargin(bool above) const
{
	// With mTop 0.75, mBottom 0.25 and margins 0.15 and 0.05, ink takes 0.8 of the box, so the
	// space above is 0.15 * 1 / 0.8 = 0.1875 units.
	f32 margin = above ? gFontTopMargin : gFontBottomMargin;
	return margin * (mTop + mBottom) / GetInkFraction();
}

f32 TMiniVecFont::GetScaleForSize(i32 size) const
{
	const f32 height = mTop + mBottom;
	// For the same font at size 20 this is 20 * 4 * 0.8 / 1 = 64; the box of 1.25 units is then 80
	// quarters, or 20 pixels.
	return height > 0.0f ? size * 4.0f * GetInkFraction() / height : 0.0f;
}
