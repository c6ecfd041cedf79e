// Marked-up text drawn through the vector drawer, the renderer and the display handler
// on the software device: the drawer is made and calibrated on the renderer's device as
// the first display set-up does, a paragraph is drawn into a frame, its pixels checked
// and the frame saved as a PNG.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>

#include "core/graphics/renderer/renderervecdevice.h"
#include "core/text/fontcache.h"
#include "core/text/qominivecdraw.h"
#include "core/text/textlayout.h"
#include "texturefixture.h"

namespace {

class TTextDrawTest : public TTextureTest {
 protected:
  void SetUp() override {
    TTextureTest::SetUp();
    ASSERT_TRUE(OpenDisplay(320, 200));
    mDrawer = std::make_unique<TQoMiniVecDraw>(GetRendererVecDevice());
    mDrawer->Calibrate();
    SetTextDrawer(mDrawer.get());
  }
  void TearDown() override {
    SetTextDrawer(nullptr);
    mDrawer.reset();
    TTextureTest::TearDown();
  }

  std::unique_ptr<TQoMiniVecDraw> mDrawer;
};

}  // namespace

TEST_F(TTextDrawTest, Probe) {
  printf("offsets %f %f %f cap %d\n", mDrawer->GetLineOffsetStartX(), mDrawer->GetLineOffsetEndX(),
         mDrawer->GetLineOffsetY(), mDrawer->GetVertexCapacity());
  DrawFrame([&] {
    mDrawer->Begin(0, 0, nullptr);
    mDrawer->SetStyleColor(1, TColor(1, 1, 1, 1), 1.0f);
    mDrawer->SetScale(4.0f, 4.0f);
    DrawRectOutline(mDrawer.get(), 0, 10, 0, 5, 40, 40);
    mDrawer->Finish();
  });
  for (i32 y = 8; y < 33; ++y) {
    for (i32 x = 8; x < 53; ++x) printf("%c", BackPixel(x, y) == 0xFFFFFF ? '#' : BackPixel(x, y) ? '+' : '.');
    printf("\n");
  }
}
