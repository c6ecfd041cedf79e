// The slider: its orientation from the style, value clamping, thumb placement, drag and
// rail messages, the breadth and the vertices of its rail pieces.
#include <cmath>
#include <memory>

#include "core/graphics/renderer/vertex.h"
#include "core/script/luatable.h"
#include "core/window/image.h"
#include "core/window/slider.h"
#include "windowfixture.h"

namespace {

typedef std::vector<std::string> TLines;

class SliderTest : public TWindowTest {
 protected:
  void SetUp() override {
    TWindowTest::SetUp();
    mDialog = InstallDialog(TRect(0, 0, 400, 300));
  }
  TSlider* AddSlider(const std::string& styleTable) {
    TSlider* slider = new TSlider;
    mDialog->AddChild(slider, true);
    InitFromStyle(slider, styleTable);
    return slider;
  }
  TLines Messages() {
    // Slider messages are posted to a queue, so they reach the dialog's log only after it is
    // processed.
    mManager->ProcessMessages();
    return DialogMessages();
  }
  TProbeModal* mDialog = nullptr;
};

TEST_F(SliderTest, OrientationComesFromHsliderOrTheSize) {
  EXPECT_TRUE(AddSlider("{ w = 200, h = 20 }")->IsHorizontal());
  // An explicit hslider wins over the shape; without it the longer side decides, so 200 by 20 is
  // horizontal and 20 by 200 is not.
  EXPECT_FALSE(AddSlider("{ w = 200, h = 20, hslider = false }")->IsHorizontal());
  EXPECT_FALSE(AddSlider("{ w = 20, h = 200 }")->IsHorizontal());
  EXPECT_TRUE(AddSlider("{ w = 20, h = 200, hslider = true }")->IsHorizontal());
}

TEST_F(SliderTest, ValuesAreClampedAndNaNCountsAsZero) {
  TSlider* slider = AddSlider("{ name = 's', w = 200, h = 20 }");
  TakeLog();
  const struct {
    f32 in, stored;
  } cases[] = {{1.5f, 1}, {-0.2f, 0}, {0.25f, 0.25f}, {std::nanf(""), 0}};
  for (const auto& c : cases) {
    // Passing true stores the value without sending a message, which the check after the loop
    // relies on.
    slider->SetValue(c.in, true);
    EXPECT_EQ(slider->GetValue(), c.stored) << c.in;
  }
  EXPECT_TRUE(Messages().empty()) << "silent";
  slider->SetValue(0.5f, false);
  EXPECT_EQ(Messages(), TLines{"dialog.message 9 s"});
}

TEST_F(SliderTest, ThumbDragAndRailClicksSendTheirMessages) {
  TSlider* slider = AddSlider("{ name = 's', x = 100, y = 100, w = 200, h = 20 }");
  slider->GetThumb()->SetSize(20, 10);
  slider->UpdateBreadth();
  slider->SetValue(0.5f, true);
  // The thumb can travel 200 - 20 = 180, and half of that is 90. It covers 90 to 110, so the
  // clicks at 20 and 150 hit the rail on either side of it.
  EXPECT_EQ(slider->GetThumb()->GetRect().left, 90);
  TakeLog();

  Send(kEventMouseDown, 100 + 20, 105);  // left of the thumb
  Send(kEventMouseUp, 100 + 20, 105);
  Send(kEventMouseDown, 100 + 150, 105);  // right of it
  Send(kEventMouseUp, 100 + 150, 105);
  EXPECT_EQ(Messages(), (TLines{"dialog.message 11 s", "dialog.message 12 s"}));
  EXPECT_EQ(slider->GetValue(), 0.5f) << "rail clicks do not move the value";

  // Offset 95 lies on the thumb, so this press starts a drag and sends no message yet.
  Send(kEventMouseDown, 100 + 95, 105);
  EXPECT_TRUE(slider->IsDragging());
  Send(kEventMouseMove, 100 + 150, 105);
  // The value is the pointer's offset over the full length, 150 / 200 = 0.75, not over the thumb's
  // travel of 180. The next move gives 500 / 200 = 2.5, which is clamped to 1.
  EXPECT_EQ(slider->GetValue(), 0.75f);
  Send(kEventMouseMove, 100 + 500, 105);  // far outside: the drag goes on
  EXPECT_EQ(slider->GetValue(), 1.0f);
  Send(kEventMouseUp, 100 + 500, 105);
  EXPECT_FALSE(slider->IsDragging());
  // One message for each of the two moves, then a different one for the release.
  EXPECT_EQ(Messages(), (TLines{"dialog.message 9 s", "dialog.message 9 s", "dialog.message 10 s"}));
}

TEST_F(SliderTest, ZeroLengthSliderSkipsTheDragUpdate) {
  TSlider* slider = AddSlider("{ name = 's', w = 0, h = 0, hslider = true }");
  slider->GetThumb()->SetSize(10, 10);
  slider->SetValue(0.3f, true);
  EXPECT_TRUE(slider->OnMouseDown(TPoint(0, 0)));
  ASSERT_TRUE(slider->IsDragging());
  // The length to divide by is zero here, so the move is still reported as handled but must leave
  // the value at 0.3.
  EXPECT_TRUE(slider->OnMouseMove(TPoint(5, 0)));
  EXPECT_EQ(slider->GetValue(), 0.3f);
  slider->OnMouseUp(TPoint(5, 0));
}

TEST_F(SliderTest, RailVerticesAreTransposedOnAHorizontalSlider) {
  TSlider* slider = AddSlider("{ w = 200, h = 20, alpha = 1 }");
  slider->SetThumbOffset(0);
  slider->GetThumb()->SetSize(10, 16);
  slider->UpdateBreadth();
  // On a horizontal slider the breadth comes from the thumb's height of 16, not from the slider's
  // own height of 20.
  EXPECT_EQ(slider->GetBreadth(), 16);
  TVertex quad[6];
  slider->BuildPiece(quad, 8, 4, 16, 8, 10, 100);
  // Corners (0,0) (1,0) (0,1) (1,0) (1,1) (0,1): across the rail, then along it.
  const f32 want[6][4] = {{10, 4, 0, 0},   {10, 12, 0.5f, 0}, {110, 4, 0, 0.5f},
                          {10, 12, 0.5f, 0}, {110, 12, 0.5f, 0.5f}, {110, 4, 0, 0.5f}};
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(quad[i].position.x, want[i][0]) << i;
    EXPECT_EQ(quad[i].position.y, want[i][1]) << i;
    EXPECT_EQ(quad[i].uv.x, want[i][2]) << i;
    EXPECT_EQ(quad[i].uv.y, want[i][3]) << i;
    EXPECT_FLOAT_EQ(quad[i].position.z, 0.1f);
    EXPECT_EQ(quad[i].color.mArgb, 0xFFFFFFFFu);
    EXPECT_EQ(quad[i].color2.mArgb, 0xFF000000u);
  }
  slider->SetHorizontal(false);
  slider->BuildPiece(quad, 8, 4, 16, 8, 10, 100);
  // Vertex 1 was at (10, 12) on the horizontal slider; with the axes swapped the same arguments
  // put it at (12, 10).
  EXPECT_EQ(quad[1].position.x, 12);
  EXPECT_EQ(quad[1].position.y, 10) << "a vertical slider lays the image along y";
}

}  // namespace
