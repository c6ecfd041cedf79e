// Builds MVC4 font data: glyph outlines as command bytes, then the whole file.
// Used by the font generator tool and by tests that need a font made in code.
#pragma once

#include <vector>

#include "core/base/qotypes.h"

// Outline command bytes of the MVC4 format.
enum : u8 {
	kVecCmdGroup = 1,
	kVecCmdStyleA = 2,
	kVecCmdStyleB = 3,
	kVecCmdMove = 4,
	kVecCmdLine = 5,
	kVecCmdCurve = 6,
	kVecCmdColor = 7,
	kVecCmdEnd = 8,
};

// One glyph outline. Coordinates are font units (y down, baseline at 0); they are
// stored as 1/128 units, rounded and saturated to 16 bits.
class TMiniVecOutline {
public:
	TMiniVecOutline& Group();
	TMiniVecOutline& StyleA(u8 style);
	TMiniVecOutline& StyleB(u8 style);
	TMiniVecOutline& MoveTo(f32 x, f32 y);
	TMiniVecOutline& LineTo(f32 x, f32 y);
	TMiniVecOutline& CurveTo(f32 cx, f32 cy, f32 x, f32 y);
	TMiniVecOutline& Color(u8 r, u8 g, u8 b);
	TMiniVecOutline& End();
	// A closed axis-aligned rectangle contour (move and four lines).
	TMiniVecOutline& Rect(f32 x0, f32 y0, f32 x1, f32 y1);

	const std::vector<u8>& Bytes() const { return mBytes; }

	static i16 ToStored(f32 v);

private:
	void Point(f32 x, f32 y);
	std::vector<u8> mBytes;
};

// A whole font. Glyph metrics are given in stored 1/128 units.
class TMiniVecWriter {
public:
	struct TGlyph {
		u32 code = 0;
		i16 left = 0, right = 0, top = 0, bottom = 0, advance = 0;
		std::vector<u8> outline;  // command bytes, ending with kVecCmdEnd
	};

	// A later glyph with the same code replaces the earlier one.
	void AddGlyph(const TGlyph& glyph);
	void SetHeader(i16 a, i16 b, i16 c) { mHeader[0] = a; mHeader[1] = b; mHeader[2] = c; }
	i32 GetGlyphCount() const { return static_cast<i32>(mGlyphs.size()); }

	// The MVC4 bytes: records sorted by code point, outlines after them.
	std::vector<u8> Build() const;

private:
	std::vector<TGlyph> mGlyphs;
	i16 mHeader[3] = {0, 0, 0};
};
