// MVC4 vector fonts: validation, metrics and every glyph's outline check.
#include <cstring>

#include "core/text/minivecfont.h"
#include "core/text/mvecwriter.h"
#include "fuzzsupport.h"

namespace {

// Builds a well-formed four-glyph font as a seed. With curves set, each outline also gets a second
// group whose path holds a curve, so the two seeds differ in the outline operations they reach.
std::string Font(bool curves) {
  TMiniVecWriter writer;
  for (u32 code : {32u, 65u, 0xE9u, 0x263Au}) {
    TMiniVecWriter::TGlyph g;
    g.code = code;
    g.left = 0, g.right = 40, g.top = -75, g.bottom = 0, g.advance = 44;
    TMiniVecOutline o;
    o.StyleA(1).Rect(0, -75, 40, 0);
    if (curves) o.Group().Color(255, 0, 0).MoveTo(0, 0).CurveTo(20, -90, 40, 0).LineTo(0, 0);
    g.outline = o.End().Bytes();
    writer.AddGlyph(g);
  }
  writer.SetHeader(120, 40, 10);
  std::vector<u8> bytes = writer.Build();
  return std::string(bytes.begin(), bytes.end());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  WriteSeeds({Font(false), Font(true)});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  u8* copy = new u8[size];
  // An empty input may come with a null pointer, which memcpy must not be given even for zero
  // bytes.
  if (size) memcpy(copy, data, size);
  TMiniVecFont font(copy, static_cast<u32>(size));
  volatile f32 sink = 0.0f;
  // Runs one index past both ends on purpose: with four glyphs, i goes from -1 to 4. The volatile
  // sink keeps the reads from being optimised away.
  for (i32 i = -1; i <= font.GetGlyphCount(); ++i) {
    sink = sink + font.GetLeft(i) + font.GetRight(i) + font.GetInkTop(i) + font.GetInkBottom(i) +
           font.GetAdvance(i) + font.GetFitScale(i);
    if (const u8* outline = font.GetOutline(i)) sink = sink + outline[0];
  }
  font.FindGlyph('A');
  font.FindGlyph(0x263A);
  font.GetMargin(true);
  u32 length = 0;
  TMiniVecFont::CheckOutline(data, static_cast<u32>(size), &length);
  return 0;
}
