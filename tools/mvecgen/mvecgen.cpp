// Converts an outline font (through FreeType) into MVC4 bytes and writes them as a
// C++ source file holding one byte array, with the font's licence as its header.
//
//   mvecgen <font file> <licence file> <output .cpp>
//
// The licence file is a Debian copyright file; its "Files: *" paragraph is copied.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_BBOX_H

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/text/mvecwriter.h"

namespace {

// Font units per em of the generated font; the engine only cares about ratios, this
// keeps 16-bit coordinates comfortably in range.
constexpr f64 kTargetEm = 188.0;

struct TDecomposeState {
	TMiniVecOutline* outline = nullptr;
	f64 scale = 1.0;      // design units to font units
	bool started = false;
	f64 lastX = 0, lastY = 0;
};

f32 ToX(const TDecomposeState& s, FT_Pos v) { return static_cast<f32>(v * s.scale); }
f32 ToY(const TDecomposeState& s, FT_Pos v) { return static_cast<f32>(-v * s.scale); }

int OnMove(const FT_Vector* to, void* user)
{
	auto* s = static_cast<TDecomposeState*>(user);
	s->outline->MoveTo(ToX(*s, to->x), ToY(*s, to->y));
	if (!s->started) {
		s->outline->StyleA(1);
		s->started = true;
	}
	s->lastX = to->x;
	s->lastY = to->y;
	return 0;
}

int OnLine(const FT_Vector* to, void* user)
{
	auto* s = static_cast<TDecomposeState*>(user);
	s->outline->LineTo(ToX(*s, to->x), ToY(*s, to->y));
	s->lastX = to->x;
	s->lastY = to->y;
	return 0;
}

int OnConic(const FT_Vector* c, const FT_Vector* to, void* user)
{
	auto* s = static_cast<TDecomposeState*>(user);
	s->outline->CurveTo(ToX(*s, c->x), ToY(*s, c->y), ToX(*s, to->x), ToY(*s, to->y));
	s->lastX = to->x;
	s->lastY = to->y;
	return 0;
}

// Cubic segments (rare in TrueType data): split in two halves, each approximated by
// one quadratic through the usual control-point estimate.
int OnCubic(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user)
{
	auto* s = static_cast<TDecomposeState*>(user);
	f64 p[4][2] = {{s->lastX, s->lastY}, {f64(c1->x), f64(c1->y)}, {f64(c2->x), f64(c2->y)},
	               {f64(to->x), f64(to->y)}};
	auto mid = [](const f64* a, const f64* b, f64* out) {
		out[0] = (a[0] + b[0]) / 2;
		out[1] = (a[1] + b[1]) / 2;
	};
	f64 ab[2], bc[2], cd[2], abc[2], bcd[2], m[2];
	mid(p[0], p[1], ab);
	mid(p[1], p[2], bc);
	mid(p[2], p[3], cd);
	mid(ab, bc, abc);
	mid(bc, cd, bcd);
	mid(abc, bcd, m);
	const f64* halves[2][4] = {{p[0], ab, abc, m}, {m, bcd, cd, p[3]}};
	for (auto& h : halves) {
		f64 qx = (3 * (h[1][0] + h[2][0]) - h[0][0] - h[3][0]) / 4;
		f64 qy = (3 * (h[1][1] + h[2][1]) - h[0][1] - h[3][1]) / 4;
		s->outline->CurveTo(static_cast<f32>(qx * s->scale), static_cast<f32>(-qy * s->scale),
		                    static_cast<f32>(h[3][0] * s->scale), static_cast<f32>(-h[3][1] * s->scale));
	}
	s->lastX = to->x;
	s->lastY = to->y;
	return 0;
}

std::string ReadLicence(const char* path)
{
	std::ifstream in(path);
	std::string line, text;
	bool inside = false;
	while (std::getline(in, line)) {
		if (line.rfind("Files:", 0) == 0) {
			if (inside)
				break;
			inside = line == "Files: *";
		}
		if (inside)
			text += line + "\n";
	}
	return text;
}

std::vector<u32> CodePoints()
{
	std::vector<u32> codes;
	for (u32 c = 32; c <= 126; ++c)
		codes.push_back(c);
	for (u32 c = 160; c <= 255; ++c)
		codes.push_back(c);
	for (u32 c : {0x2013u, 0x2014u, 0x2018u, 0x2019u, 0x201Cu, 0x201Du, 0x2022u, 0x2026u, 0x20ACu, 0x2122u})
		codes.push_back(c);
	return codes;
}

i16 Stored(f64 fontUnits)
{
	return TMiniVecOutline::ToStored(static_cast<f32>(fontUnits));
}

}  // namespace

int main(int argc, char** argv)
{
	if (argc != 4) {
		std::fprintf(stderr, "usage: mvecgen <font file> <licence file> <output .cpp>\n");
		return 2;
	}
	FT_Library library;
	FT_Face face;
	if (FT_Init_FreeType(&library) || FT_New_Face(library, argv[1], 0, &face)) {
		std::fprintf(stderr, "mvecgen: cannot open %s\n", argv[1]);
		return 1;
	}
	std::string licence = ReadLicence(argv[2]);
	if (licence.empty()) {
		std::fprintf(stderr, "mvecgen: no licence paragraph in %s\n", argv[2]);
		return 1;
	}

	const f64 scale = kTargetEm / face->units_per_EM;
	TMiniVecWriter writer;
	writer.SetHeader(Stored(face->ascender * scale), Stored(-face->descender * scale), Stored(kTargetEm));

	FT_Outline_Funcs funcs = {};
	funcs.move_to = OnMove;
	funcs.line_to = OnLine;
	funcs.conic_to = OnConic;
	funcs.cubic_to = OnCubic;

	for (u32 code : CodePoints()) {
		FT_UInt index = FT_Get_Char_Index(face, code);
		if (index == 0 || FT_Load_Glyph(face, index, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING))
			continue;
		FT_GlyphSlot slot = face->glyph;
		if (slot->format != FT_GLYPH_FORMAT_OUTLINE)
			continue;

		TMiniVecOutline outline;
		TDecomposeState state;
		state.outline = &outline;
		state.scale = scale;
		TMiniVecWriter::TGlyph glyph;
		glyph.code = code;
		glyph.advance = Stored(slot->advance.x * scale);
		if (slot->outline.n_contours > 0) {
			if (FT_Outline_Decompose(&slot->outline, &funcs, &state)) {
				std::fprintf(stderr, "mvecgen: cannot decompose U+%04X\n", code);
				return 1;
			}
			FT_BBox box;
			FT_Outline_Get_BBox(&slot->outline, &box);
			glyph.left = Stored(box.xMin * scale);
			glyph.right = Stored(box.xMax * scale);
			glyph.top = Stored(-box.yMax * scale);
			glyph.bottom = Stored(-box.yMin * scale);
		}
		outline.End();
		glyph.outline = outline.Bytes();
		writer.AddGlyph(glyph);
	}
	std::vector<u8> bytes = writer.Build();

	std::ostringstream src;
	src << "// Generated by tools/mvecgen from " << face->family_name << " " << face->style_name
	    << " (" << writer.GetGlyphCount() << " glyphs). Do not edit.\n"
	    << "//\n// Licence of the font data below:\n//\n";
	std::istringstream lines(licence);
	std::string line;
	while (std::getline(lines, line)) {
		while (!line.empty() && (line.back() == ' ' || line.back() == '\t'))
			line.pop_back();
		src << (line.empty() ? "//" : "// ") << line << "\n";
	}
	src << "\n#include \"core/text/defaultfont.h\"\n\n"
	    << "const u8 kDefaultFontData[] = {\n";
	for (size_t i = 0; i < bytes.size(); ++i) {
		char hex[8];
		std::snprintf(hex, sizeof hex, "0x%02x,", bytes[i]);
		src << ((i % 16) ? " " : "\t") << hex;
		if (i % 16 == 15 || i + 1 == bytes.size())
			src << "\n";
	}
	src << "};\n\nconst u32 kDefaultFontSize = sizeof(kDefaultFontData);\n";

	std::ofstream out(argv[3], std::ios::binary);
	out << src.str();
	if (!out) {
		std::fprintf(stderr, "mvecgen: cannot write %s\n", argv[3]);
		return 1;
	}
	std::printf("mvecgen: %d glyphs, %zu bytes -> %s\n", writer.GetGlyphCount(), bytes.size(), argv[3]);
	FT_Done_Face(face);
	FT_Done_FreeType(library);
	return 0;
}
