// Fonts built in code for the text tests.
#pragma once

#include <cstring>
#include <memory>
#include <vector>

#include "core/text/minivecfont.h"
#include "core/text/mvecwriter.h"

// A glyph with a filled box outline (font units) and explicit metrics (font units).
inline TMiniVecWriter::TGlyph BoxGlyph(u32 code, f32 left, f32 right, f32 top, f32 bottom, f32 advance)
{
	TMiniVecWriter::TGlyph g;
	g.code = code;
	g.left = TMiniVecOutline::ToStored(left);
	g.right = TMiniVecOutline::ToStored(right);
	g.top = TMiniVecOutline::ToStored(top);
	g.bottom = TMiniVecOutline::ToStored(bottom);
	g.advance = TMiniVecOutline::ToStored(advance);
	TMiniVecOutline o;
	if (right > left && bottom > top)
		o.MoveTo(left, top).StyleA(1).LineTo(right, top).LineTo(right, bottom).LineTo(left, bottom).LineTo(left, top);
	g.outline = o.End().Bytes();
	return g;
}

inline std::unique_ptr<TMiniVecFont> MakeFont(const std::vector<u8>& bytes)
{
	u8* copy = new u8[bytes.size()];
	std::memcpy(copy, bytes.data(), bytes.size());
	return std::make_unique<TMiniVecFont>(copy, static_cast<u32>(bytes.size()));
}
