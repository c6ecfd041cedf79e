// A whole frame through TRenderer and the display handler on the software device: quads
// in the five blend modes over a grey background, checked by pixel and saved as a PNG.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "../display/dxdisplayhandler_fixture.h"
#include "core/graphics/codecs/pngglue.h"
#include "core/graphics/renderer/blendmode.h"
#include "core/graphics/renderer/quadbuilder.h"
#include "core/graphics/renderer/renderer.h"
#include "core/graphics/renderer/renderervecdevice.h"
#include "testfolder.h"

namespace {

// Runs TRenderer on the base fixture's device with a 200 x 60 screen; tests draw a frame, then
// read the back buffer with Pixel.
class TRendererFrameTest : public TDisplayHandlerTest {
 protected:
  void SetUp() override {
    TDisplayHandlerTest::SetUp();
    SetDisplayRendererLink(nullptr);  // the renderer installs its own
    mRenderer = TRenderer::GetInstance();
    mRenderer->GetDisplayHandler()->SetDisplay(200, 60, false, true, true, false);
    // A failed ASSERT in SetUp keeps the test body from running without a usable screen.
    ASSERT_TRUE(mRenderer->GetDisplayHandler()->IsReady());
    mRenderer->SetClipRect(TRect(0, 0, 200, 60));
  }
  // The renderer goes first because it uses what the base fixture takes down.
  void TearDown() override {
    TRenderer::Destroy();
    TDisplayHandlerTest::TearDown();
  }
  // Must be called in 2-D mode. With an identity matrix and no offset, the rectangle's edges are
  // screen pixels; corners run from top left round to bottom left.
  void Quad(const TRect& r, const TColor& colour, f32 alpha) {
    TVertex v[4];
    TVec2 corners[4] = {TVec2(f32(r.left), f32(r.top)), TVec2(f32(r.right), f32(r.top)),
                        TVec2(f32(r.right), f32(r.bottom)), TVec2(f32(r.left), f32(r.bottom))};
    const TVec2 uv[2] = {TVec2(0, 0), TVec2(1, 1)};
    BuildQuadVertices(TVec2(0, 0), v, corners, uv, TMat3(), alpha, colour);
    mRenderer->DrawVertices(6, TVertexSet(v, 4));
  }
  // Call it after the frame ends. lPitch counts bytes and may exceed the row's width, so it is
  // divided by 4 to step in pixels; dwSize must be filled in before Lock. The mask removes the top
  // byte, which holds no colour.
  u32 Pixel(i32 x, i32 y) {
    IDirectDrawSurface7* back = TDXDisplayHandler::GetInstance()->GetData()->mContext->GetBackBuffer();
    DDSURFACEDESC2 d{};
    d.dwSize = sizeof d;
    EXPECT_EQ(back->Lock(nullptr, &d, DDLOCK_WAIT, nullptr), DD_OK);
    u32 p = static_cast<u32*>(d.lpSurface)[size_t(y) * (d.lPitch / 4) + x] & 0xFFFFFFu;
    back->Unlock(nullptr);
    return p;
  }
  bool SaveBackBuffer(const std::string& path) {
    IDirectDrawSurface7* back = TDXDisplayHandler::GetInstance()->GetData()->mContext->GetBackBuffer();
    DDSURFACEDESC2 d{};
    d.dwSize = sizeof d;
    if (back->Lock(nullptr, &d, DDLOCK_WAIT, nullptr) != DD_OK) return false;
    // Blue, green, red, alpha bytes: the screen's own order with alpha made opaque.
    std::vector<u8> pixels(size_t(d.dwWidth) * d.dwHeight * 4);
    for (DWORD y = 0; y < d.dwHeight; ++y)
      for (DWORD x = 0; x < d.dwWidth; ++x) {
        // Rows are packed without the surface's padding, so the pitch passed on is just width * 4,
        // 800 here. The top byte is set because a zero left there would save as full transparency.
        u32 p = static_cast<u32*>(d.lpSurface)[size_t(y) * (d.lPitch / 4) + x] | 0xFF000000u;
        std::memcpy(&pixels[(size_t(y) * d.dwWidth + x) * 4], &p, 4);
      }
    back->Unlock(nullptr);
    return SavePngImage(path.c_str(), pixels.data(), i32(d.dwWidth), i32(d.dwHeight), i32(d.dwWidth * 4)) == 1;
  }

  TRenderer* mRenderer = nullptr;
};

// Compares channel by channel, allowing rounding differences of 2. Comparing whole numbers would
// mislead: 0x0100 and 0x00FF are one apart, yet their two channels differ by 1 and 255. The loop
// stops at 24, so the top byte is ignored.
bool Near(u32 a, u32 b) {
  for (int shift = 0; shift < 24; shift += 8) {
    int ca = int((a >> shift) & 0xFF), cb = int((b >> shift) & 0xFF);
    if (std::abs(ca - cb) > 2) return false;
  }
  return true;
}

}  // namespace

TEST_F(TRendererFrameTest, QuadsInAllFiveBlendModesAndThePng) {
  // Grey background (128), then the colour (1, 0.5, 0) at alpha 0.5 in each mode.
  mRenderer->DrawRect(TRect(0, 0, 200, 60), TColor(0.5020f, 0.5020f, 0.5020f, 1), TTextureRef());
  ASSERT_TRUE(mRenderer->BeginDraw(false));
  ASSERT_TRUE(mRenderer->Begin2d());
  const i32 modes[] = {kBlendNormal, kBlendOpaque, kBlendAdditiveAlpha, kBlendSubtractive, kBlendMultiplicative};
  for (i32 i = 0; i < 5; ++i) {
    mRenderer->SetBlendMode(modes[i]);
    Quad(TRect(10 + i * 38, 10, 40 + i * 38, 50), TColor(1, 0.5f, 0, 1), 0.5f);
  }
  mRenderer->End2d();
  mRenderer->EndDraw(false);

  struct TExpect {
    const char* name;
    u32 rgb;
  };
  // Worked for a background of 128: normal red is 0.5 * 255 + 0.5 * 128 = 191 (BF), additive red
  // reaches 255, subtractive green is 128 * 0.5 = 64 (40), multiplicative red stays 128 (80).
  // Alpha counts only in the normal and additive modes.
  const TExpect expected[] = {
      {"normal: source x alpha + target x (1 - alpha)", 0xBF7F40u},
      {"opaque: source replaces the target", 0xFF7F00u},
      {"additive: source x alpha + target", 0xFFBF80u},
      {"subtractive: target x (1 - source colour)", 0x004080u},
      {"multiplicative: target x source colour", 0x804000u},
  };
  for (i32 i = 0; i < 5; ++i) {
    // Quads are 30 wide and start 38 apart, so 25 + i * 38 is the middle of each.
    u32 p = Pixel(25 + i * 38, 30);
    EXPECT_TRUE(Near(p, expected[i].rgb)) << expected[i].name << ": got " << std::hex << p;
  }
  EXPECT_EQ(Pixel(5, 5), 0x808080u) << "background untouched";

  // Written through the engine's file names: "common:" points at a folder of this test's
  // own, kept to be looked at.
  const std::string folder = MakeTestFolder().string();
  gCommonDataDir = TStr(folder.c_str());
  ClearFileMap();
  std::string path = folder + "/renderer_blend_modes.png";
  EXPECT_TRUE(SaveBackBuffer("common:renderer_blend_modes.png"));
  EXPECT_TRUE(std::filesystem::exists(path)) << path;
}

TEST_F(TRendererFrameTest, ScreenTextureReceivesTheFinishedFrame) {
  // Without a matching screen size SetScreenTexture would not accept the 200 x 60 texture.
  mPlatform.screen = TRect(0, 0, 200, 60);
  TTextureRef copy = mTextures.Make(200, 60);
  mRenderer->SetScreenTexture(copy);
  ASSERT_TRUE(mRenderer->BeginDraw(false));
  ASSERT_TRUE(mRenderer->Begin2d());
  mRenderer->SetBlendMode(kBlendOpaque);
  Quad(TRect(0, 0, 20, 20), TColor(0, 0, 1, 1), 1.0f);
  mRenderer->End2d();
  mRenderer->EndDraw(false);
  EXPECT_FALSE(mRenderer->HasScreenTexture()) << "taken by the frame's end";
  EXPECT_EQ(TexturePixel(copy, 5, 5), 0xFF0000FFu);
}

TEST_F(TRendererFrameTest, StatisticsOverlayDrawsItsBackground) {
  mRenderer->ToggleStats();
  // Laid down white so that the black read later shows the overlay was drawn at the end of an
  // otherwise empty frame.
  mRenderer->DrawRect(TRect(0, 0, 200, 60), TColor(1, 1, 1, 1), TTextureRef());
  ASSERT_TRUE(mRenderer->BeginDraw(false));
  mRenderer->EndDraw(false);
  EXPECT_EQ(Pixel(100, 30), 0u) << "the overlay's rectangle is drawn opaque black";
  EXPECT_FALSE(mRenderer->IsIn2d());
}

TEST_F(TRendererFrameTest, VectorDrawerLinesReachTheScreen) {
  TVecDrawDevice* device = GetRendererVecDevice();
  ASSERT_TRUE(mRenderer->BeginDraw(false));
  ASSERT_TRUE(mRenderer->Begin2d());
  mRenderer->SetBlendMode(kBlendOpaque);
  device->SetNoTexture();
  TVecVertex line[2];
  line[0].sx = 10, line[0].sy = 20;
  line[1].sx = 50, line[1].sy = 20;
  line[0].color = line[1].color = TColor32(255, 255, 255, 255);
  device->DrawLineList(line, 2);
  EXPECT_EQ(device->GetViewportOrigin(), TPoint(0, 0));
  mRenderer->End2d();
  mRenderer->EndDraw(false);
  EXPECT_EQ(Pixel(30, 20), 0xFFFFFFu);
  // Two rows below must stay empty, which shows that the line is thin and lands on row 20.
  EXPECT_EQ(Pixel(30, 22), 0u);
}

TEST_F(TRendererFrameTest, RectangleInThreeDModeIsDrawnInTwoDAndTheModeRestored) {
  ASSERT_TRUE(mRenderer->BeginDraw(false));
  ASSERT_TRUE(mRenderer->Begin3d());
  mRenderer->DrawRect(TRect(5, 5, 15, 15), TColor(0, 1, 0, 1), TTextureRef());
  EXPECT_TRUE(mRenderer->IsIn3d());
  EXPECT_FALSE(mRenderer->IsIn2d());
  mRenderer->End3d();
  mRenderer->EndDraw(false);
  EXPECT_EQ(Pixel(10, 10), 0x00FF00u);
  // The right edge is 15, so column 16 must stay empty.
  EXPECT_EQ(Pixel(16, 10), 0u);
}
