// Marked-up text drawn through the vector drawer, the renderer and the display handler
// on the software device: the drawer is made and calibrated on the renderer's device as
// the first display set-up does (directly, or through the graphics seams), then bars, a
// paragraph and short texts are drawn to the screen, into a viewport and into a texture
// and their pixels checked; the paragraph's frame is saved as a PNG.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/files/filemap.h"
#include "core/graphics/codecs/pngglue.h"
#include "core/graphics/renderer/graphicsshellseams.h"
#include "core/graphics/renderer/renderervecdevice.h"
#include "core/text/fontcache.h"
#include "core/text/qominivecdraw.h"
#include "core/text/textlayout.h"
#include "texturefixture.h"
#include "win/shell/displayseam.h"
#include "win/shell/rendererseam.h"
#include "testfolder.h"

namespace {

constexpr i32 kWidth = 640;
constexpr i32 kHeight = 240;

struct TRgb {
  i32 r, g, b;
  i32 Max() const { return std::max({r, g, b}); }
};

TRgb Channels(u32 rgb) { return TRgb{i32((rgb >> 16) & 0xFF), i32((rgb >> 8) & 0xFF), i32(rgb & 0xFF)}; }

class TTextDrawTest : public TTextureTest {
 protected:
  void SetUp() override {
    TTextureTest::SetUp();
    ASSERT_TRUE(OpenDisplay(kWidth, kHeight));
    mDrawer = std::make_unique<TQoMiniVecDraw>(GetRendererVecDevice());
    mDrawer->Calibrate();
    SetTextDrawer(mDrawer.get());
  }
  void TearDown() override {
    SetTextDrawer(nullptr);
    mDrawer.reset();
    TTextureTest::TearDown();
  }

  // The back buffer as 0xRRGGBB values, row by row.
  std::vector<u32> Frame() { return ReadBackBuffer(mWidth, mHeight); }
  // Written through the engine's file names: "common:" points at a new folder of this test's
  // own, kept to be looked at.
  bool SaveFrame(const std::vector<u32>& frame, const char* name) {
    std::vector<u8> bytes(frame.size() * 4);
    for (size_t i = 0; i < frame.size(); ++i) {
      const u32 p = frame[i] | 0xFF000000u;  // blue, green, red, alpha bytes
      std::memcpy(&bytes[i * 4], &p, 4);
    }
    const std::string folder = MakeTestFolder("frame").string();
    gCommonDataDir = TStr(folder.c_str());
    ClearFileMap();
    const std::string path = folder + "/" + name;
    const bool saved = SavePngImage((std::string("common:") + name).c_str(), bytes.data(), mWidth, mHeight,
                                    mWidth * 4) == 1;
    gCommonDataDir = TStr();
    ClearFileMap();
    return saved && std::filesystem::exists(path);
  }

  std::unique_ptr<TQoMiniVecDraw> mDrawer;
};

// No drawer of its own: the graphics seams make it.
class TTextDrawSeamTest : public TTextureTest {
 protected:
  void TearDown() override {
    RemoveGraphicsShellSeams();
    SetDisplayPlatform(&mPlatform);  // the renderer's teardown still reaches it
    TTextureTest::TearDown();
  }
};

}  // namespace

// A bar of whole pixels drawn as a shape: after calibration each run of equal coverage
// lights exactly its own pixels on the software device, however long it is, also when
// the display is smaller than the calibration's render target. The shape rule gives the
// column just after the bar a quarter coverage.
TEST_F(TTextDrawTest, CalibratedRunsLightExactlyTheirPixels) {
  struct TBar {
    i32 x, width;
  };
  const TBar bars[] = {{10, 1}, {21, 2}, {33, 7}, {50, 40}, {95, 301}, {3, 600}};
  struct TDisplay {
    i32 width, height;
  };
  const TDisplay displays[] = {{kWidth, kHeight}, {160, 120}};
  for (const TDisplay& display : displays) {
    ASSERT_TRUE(OpenDisplay(display.width, display.height));
    TQoMiniVecDraw drawer(GetRendererVecDevice());
    drawer.Calibrate();
    for (size_t i = 0; i < std::size(bars); ++i) {
      const TBar& bar = bars[i];
      const i32 row = 10 + i32(i) * 8;
      if (bar.x + bar.width + 2 > mWidth) continue;
      DrawFrame([&] {
        drawer.Begin(0, 0, nullptr);
        drawer.SetStyleColor(1, TColor(1, 1, 1, 1), 1.0f);
        drawer.SetScale(4.0f * bar.width, 4.0f);
        // Quarter-pixel units: one bar pixel row is y 0..4, full rows from y 1 on.
        DrawRectOutline(&drawer, 0, 1, 0, 8, bar.x * 4, row * 4);
        drawer.Finish();
      });
      const std::vector<u32> frame = Frame();
      const i32 y = row + 1;  // a fully covered row
      auto at = [&](i32 x) { return frame[size_t(y) * mWidth + x]; };
      i32 full = 0;
      for (i32 x = bar.x; x < bar.x + bar.width; ++x) full += at(x) == 0xFFFFFFu;
      const std::string where = "bar at " + std::to_string(bar.x) + " width " + std::to_string(bar.width) +
                                " on a display " + std::to_string(mWidth) + " wide";
      EXPECT_EQ(full, bar.width) << where;
      EXPECT_EQ(at(bar.x - 1), 0u) << "left of " << where;
      EXPECT_NEAR(Channels(at(bar.x + bar.width)).Max(), 0x40, 2) << "quarter column after " << where;
      EXPECT_EQ(at(bar.x + bar.width + 1), 0u) << "right of " << where;
    }
  }
}

// A paragraph with colours, a larger heading, centred and right-aligned lines, a
// hovered link, a tab and a wrapped sentence, drawn over a grey box in a black frame.
// Every pixel of the frame is accounted for: outside the box nothing changes, inside it
// each pixel is the box grey or the grey blended toward its line's colour, and each
// line's ink sits where its alignment, tab and size put it.
TEST_F(TTextDrawTest, ParagraphLandsInItsBoxInItsColoursAndIsSavedAsPng) {
  const char* markup =
      "<font size=\"26\" color=\"#FF4040\">Heading in red</font><br>"
      "Plain white text, <b>partly bold</b>, that is long enough to wrap onto a second line "
      "of the box, drawn glyph by glyph.<br>"
      "<center><font color=\"#40FF40\">a centred green line</font></center>"
      "<a id=\"more\" color=\"#4080FF\">a hovered blue link</a><tab pos=\"300\">after a tab<br>"
      "<right><font color=\"#FFFF40\">aligned to the right</font></right>";
  const TRect box(20, 16, 580, 216);
  const TRgb grey{32, 32, 32};
  TTextLayout* layout = TTextLayout::Create(TStr(markup), box.right - box.left, box.bottom - box.top, 0,
                                            kBuiltInFontName, 16, TColor(1, 1, 1, 1));
  layout->SetHoverLink(TStr("more"));
  DrawFrame([&] {
    TRenderer::GetInstance()->DrawRect(box, TColor(grey.r / 255.0f, grey.g / 255.0f, grey.b / 255.0f, 1),
                                       TTextureRef());
    layout->Draw(box, 1.0f, 0, 1.0f, nullptr);
  });
  const std::vector<u32> frame = Frame();
  EXPECT_TRUE(SaveFrame(frame, "text_paragraph.png"));

  // The lines as laid out: heading, two wrapped lines, an empty line ended by the
  // centre tag, the centred line, the link line, another empty line, the right one.
  ASSERT_EQ(layout->GetLineCount(), 8);
  const TRgb red{255, 64, 64}, white{255, 255, 255}, green{64, 255, 64}, blue{64, 128, 255}, yellow{255, 255, 64};
  const i32 tabX = box.left + 300;
  struct TBand {
    i32 top = 0, bottom = 0;
    i32 inkLeft = kWidth, inkRight = -1, inkTop = kHeight, inkBottom = -1;
    i32 full = 0, partial = 0;
    i32 tabInkLeft = kWidth;
  };
  std::vector<TBand> bands(size_t(layout->GetLineCount()));
  i32 y = box.top;
  for (i32 i = 0; i < layout->GetLineCount(); ++i) {
    bands[i].top = y;
    y += layout->GetLine(i).height;
    bands[i].bottom = y;
  }
  auto expected = [&](i32 line, i32 x) -> TRgb {
    switch (line) {
      case 0: return red;
      case 4: return green;
      case 5: return x < tabX ? blue : white;
      case 7: return yellow;
      default: return white;
    }
  };

  i32 outside = 0, stray = 0, offColour = 0;
  for (i32 py = 0; py < kHeight; ++py)
    for (i32 px = 0; px < kWidth; ++px) {
      const TRgb p = Channels(frame[size_t(py) * kWidth + px]);
      if (!box.Contains(TPoint(px, py))) {
        outside += p.Max() != 0;
        continue;
      }
      if (p.r == grey.r && p.g == grey.g && p.b == grey.b) continue;
      auto band = std::find_if(bands.begin(), bands.end(), [&](const TBand& b) { return py >= b.top && py < b.bottom; });
      if (band == bands.end()) {
        ++stray;
        continue;
      }
      const i32 line = i32(band - bands.begin());
      // grey + (colour - grey) * coverage in every channel, coverage from the red one
      // (the channel that moves furthest for every colour used here).
      const TRgb c = expected(line, px);
      const f32 a = f32(p.r - grey.r) / f32(c.r - grey.r);
      const bool matches = std::abs(grey.g + (c.g - grey.g) * a - p.g) <= 3 &&
                           std::abs(grey.b + (c.b - grey.b) * a - p.b) <= 3 && a > 0.0f && a < 1.02f;
      offColour += !matches;
      band->inkLeft = std::min(band->inkLeft, px);
      band->inkRight = std::max(band->inkRight, px);
      band->inkTop = std::min(band->inkTop, py);
      band->inkBottom = std::max(band->inkBottom, py);
      if (a > 0.98f) ++band->full;
      if (a > 0.1f && a < 0.9f) ++band->partial;
      if (px >= tabX - 8) band->tabInkLeft = std::min(band->tabInkLeft, px);
    }
  EXPECT_EQ(outside, 0) << "pixels changed outside the layout box";
  EXPECT_EQ(stray, 0) << "ink between or below the lines";
  EXPECT_EQ(offColour, 0) << "ink that is not the grey blended toward its line's colour";

  const i32 inkLines[] = {0, 1, 2, 4, 5, 7};
  for (i32 line : inkLines) {
    EXPECT_GT(bands[line].full, 20) << "line " << line << " has solid ink";
    EXPECT_GT(bands[line].partial, 20) << "line " << line << " has anti-aliased edges";
  }
  for (i32 line : {3, 6}) EXPECT_EQ(bands[line].inkRight, -1) << "empty line " << line;

  const i32 leftLines[] = {0, 1, 2, 5};
  for (i32 line : leftLines) EXPECT_NEAR(bands[line].inkLeft, box.left + 1, 2) << "left-aligned line " << line;
  const i32 centre = (box.left + box.right) / 2;
  EXPECT_NEAR((bands[4].inkLeft + bands[4].inkRight) / 2, centre, 2) << "centred line";
  EXPECT_NEAR(bands[7].inkRight, box.right - 1, 2) << "right-aligned line";
  EXPECT_NEAR(bands[5].tabInkLeft, tabX + 1, 2) << "text after the tab starts at its position";
  EXPECT_GT(bands[1].inkRight, box.right - 100) << "the first wrapped line fills the box's width";
  const i32 headingInk = bands[0].inkBottom - bands[0].inkTop, plainInk = bands[1].inkBottom - bands[1].inkTop;
  EXPECT_GT(headingInk * 10, plainInk * 14) << "the size 26 heading is taller than the size 16 text";
  TTextLayout::Delete(layout);
}

// A program that installs the graphics seams gets text: the first display set-up that
// leaves the display ready makes the drawer on the renderer's device and calibrates it,
// later set-ups keep it, and it goes with the renderer.
TEST_F(TTextDrawSeamTest, GraphicsSeamsMakeTheTextDrawerAtTheFirstReadyDisplay) {
  InstallGraphicsShellSeams();
  SetDisplayPlatform(&mPlatform);  // the fixture's platform instead of the shell's
  EXPECT_EQ(GetTextDrawer(), nullptr);

  GetDisplaySeam().SetDisplay(kWidth, kHeight, false, false);
  ASSERT_TRUE(GetDisplaySeam().IsDisplayReady());
  TQoMiniVecDraw* drawer = GetTextDrawer();
  ASSERT_NE(drawer, nullptr);
  EXPECT_EQ(drawer->GetDevice(), GetRendererVecDevice());
  TQoMiniVecDraw reference(GetRendererVecDevice());
  reference.Calibrate();
  EXPECT_EQ(drawer->GetLineOffsetStartX(), reference.GetLineOffsetStartX()) << "calibrated on this device";
  EXPECT_EQ(drawer->GetLineOffsetEndX(), reference.GetLineOffsetEndX());
  EXPECT_EQ(drawer->GetLineOffsetY(), reference.GetLineOffsetY());

  GetDisplaySeam().SetDisplay(kWidth, kHeight, false, false);
  EXPECT_EQ(GetTextDrawer(), drawer) << "made once";

  mWidth = kWidth;
  mHeight = kHeight;
  TTextLayout* layout = TTextLayout::Create(TStr("Text"), 200, 40, 0, kBuiltInFontName, 20, TColor(1, 1, 1, 1));
  DrawFrame([&] { layout->Draw(TRect(10, 10, 210, 50), 1.0f, 0, 1.0f, nullptr); });
  TTextLayout::Delete(layout);
  i32 lit = 0;
  for (i32 y = 10; y < 40; ++y)
    for (i32 x = 10; x < 60; ++x) lit += BackPixel(x, y) != 0;
  EXPECT_GT(lit, 50) << "the text reaches the screen";

  GetRendererSeam().DestroyRenderer();
  EXPECT_EQ(GetTextDrawer(), nullptr) << "the drawer goes with the renderer";
}

// Text drawn to the screen inside a viewport lands at the viewport's origin: the same
// pixels as at the screen's origin, moved by exactly the viewport's corner.
TEST_F(TTextDrawTest, TextInAViewportIsMovedByItsOrigin) {
  TTextLayout* layout = TTextLayout::Create(TStr("Viewport <font color=\"#FF8000\">text</font>"), 200, 40, 0,
                                            kBuiltInFontName, 20, TColor(1, 1, 1, 1));
  const TRect viewport(100, 50, 400, 200);
  auto draw = [&](bool inViewport) {
    DrawFrame([&] {
      if (inViewport) TRenderer::GetInstance()->PushViewport(viewport);
      layout->Draw(TRect(0, 0, 200, 40), 1.0f, 0, 1.0f, nullptr);
      if (inViewport) TRenderer::GetInstance()->PopViewport();
    });
    return Frame();
  };
  const std::vector<u32> plain = draw(false), moved = draw(true);
  TTextLayout::Delete(layout);
  i32 ink = 0, different = 0;
  for (i32 y = 0; y < mHeight; ++y)
    for (i32 x = 0; x < mWidth; ++x) {
      const i32 fromX = x - viewport.left, fromY = y - viewport.top;
      const bool inside = fromX >= 0 && fromY >= 0;
      const u32 want = inside ? plain[size_t(fromY) * mWidth + fromX] : 0u;
      ink += want != 0;
      different += moved[size_t(y) * mWidth + x] != want;
    }
  EXPECT_GT(ink, 100);
  EXPECT_EQ(different, 0);
}

// Glyphs wholly outside the renderer's viewport are skipped before they are scan-converted.
TEST_F(TTextDrawTest, GlyphsOutsideTheViewportAreSkipped) {
  TTextLayout* layout = TTextLayout::Create(TStr("Far away"), 200, 40, 0, kBuiltInFontName, 20, TColor(1, 1, 1, 1));
  const TRect viewport(100, 50, 400, 200);
  const u32 skipped = mDrawer->GetSkippedCount();
  DrawFrame([&] {
    TRenderer::GetInstance()->PushViewport(viewport);
    layout->Draw(TRect(500, 0, 700, 40), 1.0f, 0, 1.0f, nullptr);  // right of the viewport
    TRenderer::GetInstance()->PopViewport();
  });
  EXPECT_GE(mDrawer->GetSkippedCount(), skipped + 7) << "one per glyph with ink";
  const std::vector<u32> frame = Frame();
  EXPECT_EQ(std::count_if(frame.begin(), frame.end(), [](u32 p) { return p != 0; }), 0);
  TTextLayout::Delete(layout);
}

// Text drawn into a texture is written in software: with accumulation over a clear
// texture each texel takes the text colour and the glyph's coverage as alpha.
TEST_F(TTextDrawTest, TextIntoATextureTakesItsColourWithCoverageAsAlpha) {
  const i32 w = 96, h = 32;
  TTextureRef texture = TTexture::Create(w, h, false, true);
  ASSERT_TRUE(texture);
  void* bits = nullptr;
  i32 pitch = 0;
  ASSERT_TRUE(texture->Lock(&bits, &pitch));
  for (i32 y = 0; y < h; ++y) std::fill_n(static_cast<u32*>(bits) + size_t(y) * pitch, w, 0u);
  texture->Unlock();

  TTextLayout* layout = TTextLayout::Create(TStr("<font color=\"#FF8000\">Texture</font>"), w, h, 0,
                                            kBuiltInFontName, 20, TColor(1, 1, 1, 1));
  layout->SetAccumulate(true);
  layout->Draw(TRect(0, 0, w, h), 1.0f, 0, 1.0f, MakeTextureVecTarget(texture));
  TTextLayout::Delete(layout);

  i32 solid = 0, edges = 0, other = 0;
  for (i32 y = 0; y < h; ++y)
    for (i32 x = 0; x < w; ++x) {
      const u32 texel = TexturePixel(texture, x, y);
      if (texel == 0) continue;
      other += (texel & 0xFFFFFFu) != 0xFF8000u;
      solid += texel >> 24 == 0xFF;
      edges += texel >> 24 > 0x20 && texel >> 24 < 0xE0;
    }
  EXPECT_GT(solid, 40);
  EXPECT_GT(edges, 40);
  EXPECT_EQ(other, 0) << "texels in another colour than the text's";
  EXPECT_EQ(MakeTextureVecTarget(TTextureRef()), nullptr);
}
