// TMiniVecFont: one MVC4 vector font held in memory (glyph metrics and outlines in
// 1/128 font units), with the vertical metrics every text line is built from.
#pragma once

#include <memory>
#include <vector>

#include "core/base/qotypes.h"

// Line-box margins, fractions of the full line height; read when a font is built.
extern f32 gFontTopMargin;     // 0.15
extern f32 gFontBottomMargin;  // 0.05
extern u8 gTightFontMetrics;   // 0: descent from all ASCII glyphs; 1: from "y" alone

class TMiniVecFont {
public:
	// Takes ownership of data (allocated with new[]). size is the number of bytes there.
	// A buffer that is not a complete, consistent MVC4 file gives a font with no glyphs.
	TMiniVecFont(u8* data, u32 size);
	~TMiniVecFont();
	TMiniVecFont(const TMiniVecFont&) = delete;
	TMiniVecFont& operator=(const TMiniVecFont&) = delete;

	i32 GetGlyphCount() const { return mGlyphCount; }
	// Index of the record with that code, or -1.
	i32 FindGlyph(u32 code) const;

	// Record fields / 128; 0 for an index out of range.
	f32 GetLeft(i32 index) const;
	f32 GetRight(i32 index) const;
	f32 GetInkTop(i32 index) const;
	f32 GetInkBottom(i32 index) const;
	f32 GetAdvance(i32 index) const;
	// First command byte of the glyph's outline; null for an index out of range.
	const u8* GetOutline(i32 index) const;
	// Vertical shrink that keeps the glyph inside the line box; 1 out of range.
	f32 GetFitScale(i32 index) const;

	f32 GetTop() const { return mTop; }
	f32 GetBottom() const { return mBottom; }
	// Part of the line box that ink may use: 1 - both margins.
	static f32 GetInkFraction();
	// Extra space above (true) or below (false) the ink, in font units.
	f32 GetMargin(bool above) const;
	// Quarter pixels per font unit for lines of size pixels; 0 without metrics.
	f32 GetScaleForSize(i32 size) const;

	void SetBold(u8 bold, f32 weight) { mBold = bold; mBoldWeight = weight; }
	bool IsBold() const { return mBold != 0; }
	f32 GetBoldWeight() const { return mBoldWeight; }

	// Whether bytes hold a well-formed outline (known commands, ending with the end
	// byte inside them); on success length receives the outline's byte count.
	static bool CheckOutline(const u8* bytes, u32 size, u32* length);

private:
	bool Validate() const;
	f32 RecordI16(i32 index, u32 field) const;
	void ComputeMetrics();

	std::unique_ptr<u8[]> mData;
	u32 mSize = 0;
	i32 mGlyphCount = 0;
	std::vector<u32> mCodes;
	std::vector<f32> mFitScale;
	f32 mTop = 0.0f;
	f32 mBottom = 0.0f;
	u8 mBold = 0;
	f32 mBoldWeight = 1.0f;
};
