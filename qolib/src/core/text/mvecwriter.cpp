/*
 * Encodes outlines as little-endian command bytes and packs them with their metrics into MVC4 font
 * data. The outline methods append to one buffer and return the object, so calls chain; End must
 * come last, because readers stop at its byte. Build writes the header, the records and then the
 * outlines, and works out each offset before any outline is written.
 */
#include "core/text/mvecwriter.h"

#include <algorithm>
#include <cmath>

namespace {

void PutU16(std::vector<u8>& out, u32 v)
{
	out.push_back(static_cast<u8>(v));
	out.push_back(static_cast<u8>(v >> 8));
}

void PutU32(std::vector<u8>& out, u32 v)
{
	PutU16(out, v & 0xFFFF);
	PutU16(out, v >> 16);
}

}  // namespace

i16 TMiniVecOutline::ToStored(f32 v)
{
	f64 s = std::round(static_cast<f64>(v) * 128.0);
	// Written as a negated test so that NaN lands here too. For example, 1.5 is stored as 192,
	// while 300 gives 38400 and saturates to 32767.
	if (!(s > -32768.0))
		return -32768;
	if (s > 32767.0)
		return 32767;
	return static_cast<i16>(s);
}

void TMiniVecOutline::Point(f32 x, f32 y)
{
	PutU16(mBytes, static_cast<u16>(ToStored(x)));
	PutU16(mBytes, static_cast<u16>(ToStored(y)));
}

TMiniVecOutline& TMiniVecOutline::Group()
{
	mBytes.push_back(kVecCmdGroup);
	return *this;
}

TMiniVecOutline& TMiniVecOutline::StyleA(u8 style)
{
	mBytes.push_back(kVecCmdStyleA);
	mBytes.push_back(style);
	return *this;
}

TMiniVecOutline& TMiniVecOutline::StyleB(u8 style)
{
	mBytes.push_back(kVecCmdStyleB);
	mBytes.push_back(style);
	return *this;
}

TMiniVecOutline& TMiniVecOutline::MoveTo(f32 x, f32 y)
{
	mBytes.push_back(kVecCmdMove);
	Point(x, y);
	return *this;
}

TMiniVecOutline& TMiniVecOutline::LineTo(f32 x, f32 y)
{
	mBytes.push_back(kVecCmdLine);
	Point(x, y);
	return *this;
}

TMiniVecOutline& TMiniVecOutline::CurveTo(f32 cx, f32 cy, f32 x, f32 y)
{
	mBytes.push_back(kVecCmdCurve);
	Point(cx, cy);
	Point(x, y);
	return *this;
}

TMiniVecOutline& TMiniVecOutline::Color(u8 r, u8 g, u8 b)
{
	mBytes.push_back(kVecCmdColor);
	mBytes.push_back(r);
	mBytes.push_back(g);
	mBytes.push_back(b);
	return *this;
}

TMiniVecOutline& TMiniVecOutline::End()
{
	mBytes.push_back(kVecCmdEnd);
	return *this;
}

TMiniVecOutline& TMiniVecOutline::Rect(f32 x0, f32 y0, f32 x1, f32 y1)
{
	return MoveTo(x0, y0).LineTo(x1, y0).LineTo(x1, y1).LineTo(x0, y1).LineTo(x0, y0);
}

void TMiniVecWriter::AddGlyph(const TGlyph& glyph)
{
	// The search keeps codes unique, which Build needs for strictly ascending records.
	for (TGlyph& g : mGlyphs) {
		if (g.code == glyph.code) {
			g = glyph;
			return;
		}
	}
	mGlyphs.push_back(glyph);
}

std::vector<u8> TMiniVecWriter::Build() const
{
	// Sorting pointers leaves mGlyphs in its own order and copies no outline.
	std::vector<const TGlyph*> sorted;
	for (const TGlyph& g : mGlyphs)
		sorted.push_back(&g);
	std::sort(sorted.begin(), sorted.end(),
	          [](const TGlyph* a, const TGlyph* b) { return a->code < b->code; });

	std::vector<u8> out = {'M', 'V', 'C', '4'};
	PutU16(out, static_cast<u32>(sorted.size()));
	for (i16 h : mHeader)
		PutU16(out, static_cast<u16>(h));

	// Offsets count from the start of the data: with two glyphs the first outline is at 12 + 36 =
	// 48, and if it has 27 bytes the second is at 75. The outlines must therefore be appended in
	// the same sorted order.
	u32 offset = static_cast<u32>(12 + 18 * sorted.size());
	for (const TGlyph* g : sorted) {
		PutU32(out, g->code);
		PutU16(out, static_cast<u16>(g->left));
		PutU16(out, static_cast<u16>(g->right));
		PutU16(out, static_cast<u16>(g->top));
		PutU16(out, static_cast<u16>(g->bottom));
		PutU16(out, static_cast<u16>(g->advance));
		PutU32(out, offset);
		offset += static_cast<u32>(g->outline.size());
	}
	for (const TGlyph* g : sorted)
		out.insert(out.end(), g->outline.begin(), g->outline.end());
	return out;
}
