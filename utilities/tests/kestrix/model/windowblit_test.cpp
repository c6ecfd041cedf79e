// The canvas's present: the repainted box of the engine's back buffer, and only that box,
// lands at the same place of the window's drawing target, pixel for pixel.
#include <gtest/gtest.h>

#include <cairo.h>

#include "backbuffer.h"
#include "canvasframe.h"
#include "core/window/windowmanager.h"
#include "preview.h"
#include "win/shell/platform.h"
#include "win/shell/platformdata.h"
#include "windowblit.h"

namespace {

// Compared against pixels whose top byte WindowPixel has masked off, so it holds just the 24
// colour bits that SetUp paints over the whole window.
constexpr u32 kUntouched = 0x123456;

class WindowBlit : public ::testing::Test {
 protected:
  void SetUp() override {
    mPlatform.SetDisplayMode(320, 240, false);
    FillGameScreen(*mPlatform.GetWindowManager());
    CreateAnimWindow(*mPlatform.GetWindowManager(), 320, 240);
    ASSERT_TRUE(RenderCanvasFrame(*mPlatform.GetWindowManager(), 320, 240, 0, 0));
    mWindow = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 400, 300);  // larger than the game
    mTarget = cairo_create(mWindow);
    // Cairo takes channels from 0 to 1; dividing each byte of kUntouched by 255 lets it round back
    // to exactly that byte.
    cairo_set_source_rgb(mTarget, 0x12 / 255.0, 0x34 / 255.0, 0x56 / 255.0);
    cairo_paint(mTarget);
  }
  void TearDown() override {
    // Runs even when the ASSERT in SetUp stops it early; both pointers are then still null, which
    // cairo's destroy calls accept.
    cairo_destroy(mTarget);
    cairo_surface_destroy(mWindow);
  }
  u32 WindowPixel(int x, int y) {
    // Cairo requires a flush before the pixels are read directly, or pending drawing might be
    // missed.
    cairo_surface_flush(mWindow);
    // The stride counts bytes and may include padding, so the row is found on the byte pointer
    // before the cast to u32.
    const unsigned char* row = cairo_image_surface_get_data(mWindow) + y * cairo_image_surface_get_stride(mWindow);
    // RGB24 leaves the top byte of each pixel undefined, hence the mask.
    return reinterpret_cast<const u32*>(row)[x] & 0xFFFFFFu;
  }

  TPlatform mPlatform{CreatePlatformData(nullptr, nullptr, "--multiple", 1, true)};
  cairo_surface_t* mWindow = nullptr;
  cairo_t* mTarget = nullptr;
};

TEST_F(WindowBlit, OnlyTheRepaintedBoxIsCopiedAndItMatchesTheBackBuffer) {
  TBackBufferView back;
  ASSERT_TRUE(back.IsLocked());
  ASSERT_TRUE(BlitToWindow(mTarget, back, 150, 100, 30, 40));
  // The box covers x 150 to 179 and y 100 to 139: two opposite corners are probed, then one pixel
  // beyond each side.
  const struct {
    int x, y;
    bool inside;
  } kPoints[] = {{150, 100, true}, {179, 139, true}, {160, 120, true}, {149, 100, false},
                 {180, 120, false}, {160, 99, false}, {160, 140, false}, {0, 0, false}};
  for (const auto& p : kPoints) {
    if (p.inside)
      EXPECT_EQ(WindowPixel(p.x, p.y), back.Row(p.y)[p.x] & 0xFFFFFFu) << p.x << "," << p.y;
    else
      EXPECT_EQ(WindowPixel(p.x, p.y), kUntouched) << p.x << "," << p.y;
  }
  // Without this, a back buffer holding the fill colour here would match even if nothing had been
  // copied.
  EXPECT_NE(WindowPixel(160, 120), kUntouched) << "the origin's marker was copied";
}

TEST_F(WindowBlit, ABoxReachingPastTheGameScreenIsCutAtItsEdge) {
  TBackBufferView back;
  // x 300 to 399 is cut to 300 to 319, and y -20 to 39 to 0 to 39.
  ASSERT_TRUE(BlitToWindow(mTarget, back, 300, -20, 100, 60));
  EXPECT_EQ(WindowPixel(319, 0), back.Row(0)[319] & 0xFFFFFFu);
  EXPECT_EQ(WindowPixel(319, 39), back.Row(39)[319] & 0xFFFFFFu);
  EXPECT_EQ(WindowPixel(320, 10), kUntouched);
  EXPECT_EQ(WindowPixel(319, 40), kUntouched);

  // x 320 is inside the 400-wide window but one past the game's last column, so no part of the box
  // remains.
  EXPECT_FALSE(BlitToWindow(mTarget, back, 320, 0, 80, 300)) << "wholly outside";
  EXPECT_FALSE(BlitToWindow(mTarget, back, 10, 10, 0, 5)) << "empty";
  EXPECT_FALSE(BlitToWindow(nullptr, back, 0, 0, 10, 10));
}

}  // namespace
