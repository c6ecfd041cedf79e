/*
 * Lays out one line of text in the built-in vector font and paints it on a device context as an
 * opaque rectangle. A font handle is first resolved to size, italics and scale, then the glyphs
 * are placed along a pen that counts in quarter pixels. Measuring stops there; drawing rasterises
 * the glyphs in memory, copies the pixels to a DIB section and blits that. Both share the same
 * placement, so the measured size is the size painted.
 */
#include "win/display/dctext.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "core/text/fontcache.h"
#include "core/text/qominivecdraw.h"
#include "core/text/textmarkup.h"
#include "core/text/vecmath.h"

namespace {

constexpr i32 kDefaultSize = 16;
constexpr i32 kMaxSize = 2048;

struct TDcFont {
  TMiniVecFont* font = nullptr;
  i32 size = kDefaultSize;
  bool italic = false;
  f32 scale = 0.0f;  // quarter pixels per font unit
};

// The font pointer can come back null, with scale 0; Place and DrawDcText test for that.
TDcFont Resolve(HFONT handle) {
  TDcFont f;
  f.font = GetFont(TStr(kBuiltInFontName));
  LOGFONTA logical;
  if (handle && GetObjectA(handle, sizeof logical, &logical) == int(sizeof logical)) {
    // The sign of lfHeight is dropped: -24 and 24 both give 24 pixels, and 5000 is cut to 2048.
    if (logical.lfHeight != 0) f.size = std::clamp(logical.lfHeight < 0 ? -logical.lfHeight : logical.lfHeight, 1, kMaxSize);
    f.italic = logical.lfItalic != 0;
  }
  if (f.font) f.scale = f.font->GetScaleForSize(f.size);
  return f;
}

struct TGlyphPlace {
  i32 glyph;
  f32 pen;  // quarter pixels
};

struct TLine {
  std::vector<TGlyphPlace> glyphs;
  SIZE cell{0, 0};
};

// The glyphs of the text along one line; characters without a glyph are left out.
TLine Place(const TDcFont& f, const TStr& text) {
  TLine line;
  if (!f.font || text.IsEmpty()) return line;
  const u8* s = reinterpret_cast<const u8*>(text.CStr());
  f32 pen = 0.0f, right = 0.0f;
  for (i32 i = 0; i < text.Length(); ++i) {
    // The index is passed by address so that decoding can move it through a multi-byte character;
    // the loop's ++i goes on from there.
    const i32 glyph = f.font->FindGlyph(DecodeUtf8(s, &i));
    if (glyph < 0) continue;
    // A first glyph whose left edge is at -10 units, at scale 0.4, starts the pen at 4 quarter
    // pixels, one whole pixel in.
    if (line.glyphs.empty()) pen = std::max(0.0f, -f.font->GetLeft(glyph) * f.scale);  // no ink left of the cell
    line.glyphs.push_back({glyph, pen});
    // Takes the larger of advance and ink edge, so a last glyph that reaches past its advance is
    // not cut off.
    right = std::max(right, pen + std::max(f.font->GetAdvance(glyph), f.font->GetRight(glyph)) * f.scale);
    pen += f.font->GetAdvance(glyph) * f.scale;
  }
  // Italics lean right by up to a quarter of the height.
  const i32 lean = f.italic ? (f.size + 3) / 4 : 0;
  // Rounded up to whole pixels: right = 41 gives (41 + 3) / 4 = 11, and italics at size 16 add 4,
  // making 15. The width is at least 1, even when no character had a glyph.
  line.cell = SIZE{std::max(1, (VecTrunc(right) + 3) / 4 + lean), f.size};
  return line;
}

}  // namespace

SIZE MeasureDcText(HFONT font, const TStr& text) {
  if (text.IsEmpty()) return SIZE{0, 0};
  return Place(Resolve(font), text).cell;
}

bool DrawDcText(HDC dc, HFONT font, const TStr& text, i32 x, i32 y, COLORREF background, COLORREF foreground) {
  if (!dc || text.IsEmpty()) return false;
  const TDcFont f = Resolve(font);
  if (!f.font) return false;
  const TLine line = Place(f, text);
  const i32 w = line.cell.cx, h = line.cell.cy;

  // The cell in memory: background, then the glyphs over it.
  auto cell = std::make_shared<TMemoryVecTarget>(w, h, ColorRefToArgb(background));
  auto drawer = std::make_unique<TQoMiniVecDraw>();
  drawer->SetBlend(false, false);
  drawer->SetRotation(1.0f, 0.0f);
  drawer->SetItalic(f.italic);
  const i32 ascent = VecTrunc((f.font->GetTop() + f.font->GetMargin(true)) * f.scale);  // quarter pixels
  // The integer division puts the baseline on a whole pixel row: an ascent of 51 quarter pixels
  // gives 12.
  drawer->Begin(0.0f, f32(ascent / 4), cell);
  TColor colour;
  const u32 fg = ColorRefToArgb(foreground);
  colour.SetBytes((fg >> 16) & 0xFF, (fg >> 8) & 0xFF, fg & 0xFF, 255);
  drawer->SetStyleColor(1, colour, 1.0f);
  for (const TGlyphPlace& g : line.glyphs) {
    drawer->SetScale(f.scale, f.scale * f.font->GetFitScale(g.glyph));
    drawer->DrawShape(f.font->GetOutline(g.glyph), VecRound(g.pen), 0);
  }
  drawer->Finish();

  // Onto the context through a 32-bit DIB section.
  BITMAPINFO info{};
  // The negative height makes the section top-down, so its row 0 is the top row, as in the copy
  // loop below.
  info.bmiHeader = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), w, -h, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!bitmap) return false;
  u32* pixels = nullptr;
  i32 pitch = 0;
  if (cell->Lock(&pixels, &pitch)) {
    // Copied row by row because the target's pitch, counted in pixels, may exceed w. Rows of the
    // 32-bit section are exactly w * 4 bytes.
    for (i32 row = 0; row < h; ++row)
      std::memcpy(static_cast<u8*>(bits) + size_t(row) * w * 4, pixels + size_t(row) * pitch, size_t(w) * 4);
    cell->Unlock();
  }
  HDC memory = CreateCompatibleDC(dc);
  SelectObject(memory, bitmap);
  const BOOL copied = BitBlt(dc, x, y, w, h, memory, 0, 0, SRCCOPY);
  // Deleting the context first releases the bitmap selected into it, so that DeleteObject can free
  // it.
  DeleteDC(memory);
  DeleteObject(bitmap);
  return copied != FALSE;
}
