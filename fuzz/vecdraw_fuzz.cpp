// The vector rasteriser: any outline bytes under any scale, rotation, italic slant,
// stroke and position, drawn into a small target and replayed from the span cache.
#include <cmath>
#include <cstring>
#include <vector>

#include "core/text/mvecwriter.h"
#include "core/text/qominivecdraw.h"
#include "fuzzsupport.h"

namespace {

// Drawing parameters taken from the first bytes of the input.
struct TParams {
  i16 xScale, yScale, angle, stroke, x, y;
  u8 italic, style;
};

f32 Scale(i16 v) { return v >= -8 && v <= 8 ? v * 0.25f : std::ldexp(1.0f, v % 40) * (v < 0 ? -1.0f : 1.0f); }

std::string Seed(const TParams& p, const TMiniVecOutline& o) {
  std::string s(reinterpret_cast<const char*>(&p), sizeof p);
  return s + std::string(o.Bytes().begin(), o.Bytes().end());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  TMiniVecOutline box, curves;
  box.StyleA(1).Rect(0, 0, 40, 30).End();
  curves.StyleA(2).MoveTo(0, 0).CurveTo(30, -60, 60, 0).LineTo(0, 0).Group().Color(0, 255, 0).StyleB(1).Rect(5, 5, 20, 20).End();
  WriteSeeds({Seed({4, 4, 0, 0, 10, 10, 0, 1}, box), Seed({2, 6, 30, 2, 5, 40, 1, 2}, curves),
              Seed({30, 1, 0, 0, 0, 0, 0, 1}, box)});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < sizeof(TParams) || size > 8192) return 0;
  TParams p;
  memcpy(&p, data, sizeof p);
  // The outline ends with the end byte, and a command cut short reads padding.
  std::vector<u8> outline(data + sizeof p, data + size);
  outline.push_back(kVecCmdEnd);
  outline.resize(outline.size() + 9, 0);
  TQoMiniVecDraw draw;
  auto target = std::make_shared<TMemoryVecTarget>(64, 48);
  draw.SetStyleColor(p.style, TColor(1, 0.5f, 0.25f, 1), 1.0f);
  draw.SetScale(Scale(p.xScale), Scale(p.yScale));
  const f32 radians = p.angle * 0.01f;
  draw.SetRotation(std::cos(radians), std::sin(radians));
  draw.SetItalic(p.italic & 1);
  draw.SetStrokeWidth(0, p.stroke * 0.25f);
  draw.SetBlend(p.italic & 2, p.italic & 4);
  for (int pass = 0; pass < 2; ++pass) {  // the second pass replays the cached spans
    draw.Begin(p.x * 0.25f, p.y * 0.25f, target);
    draw.DrawShape(outline.data(), p.x, p.y);
    draw.Finish();
  }
  return 0;
}
