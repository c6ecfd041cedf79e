// Dragging in the preview: the selected system moves (integer steps), otherwise the
// origin moves while it stays strictly inside the game screen; a finished drag is
// reported once, a click without a move not at all.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "preview.h"

namespace {

class TMoveLog : public TPreviewMoveRecorder {
 public:
  void RecordRootMove(const TVec2& from, const TVec2& to) override {
    lines.push_back("root " + Str(from.x) + "," + Str(from.y) + " -> " + Str(to.x) + "," + Str(to.y));
  }
  void RecordSystemMove(int index, f32 dx, f32 dy) override {
    lines.push_back("system " + std::to_string(index) + " by " + Str(dx) + "," + Str(dy));
  }
  static std::string Str(f32 v) {
    char text[32];
    snprintf(text, sizeof text, "%g", double(v));
    return text;
  }
  std::vector<std::string> lines;
};

class PreviewDrag : public ::testing::Test {
 protected:
  void SetUp() override {
    mPreview.SetMoveRecorder(&mLog);
    for (int i = 0; i < 2; ++i) mPreview.GetRoot()->AddChild(TFxSprite::Create(0, "", nullptr));
  }
  void SetPosition(int index, f32 x, f32 y) {
    TVec3& p = mPreview.GetSystem(index)->GetDrawSpec().mMatrix[2];
    p.x = x, p.y = y;
  }
  TVec2 Position(int index) {
    f32 x = -1, y = -1;
    EXPECT_TRUE(mPreview.GetSystemPosition(index, x, y));
    return TVec2(x, y);
  }
  // Press at the first point, move through the others, release at the last.
  void Drag(std::vector<TPoint> points) {
    mPreview.OnMouseDown(points.front());
    for (size_t i = 1; i < points.size(); ++i) mPreview.OnMouseMove(points[i]);
    mPreview.OnMouseUp(points.back());
  }

  TAnimWindow mPreview{320, 240};
  TMoveLog mLog;
};

TEST_F(PreviewDrag, TheOriginStartsAtTheScreensMiddleAndADragMovesItAndIsRecordedOnce) {
  EXPECT_FLOAT_EQ(mPreview.GetOrigin().x, 160);
  EXPECT_FLOAT_EQ(mPreview.GetOrigin().y, 120);
  Drag({{10, 10}, {15, 12}, {30, 20}});
  EXPECT_FLOAT_EQ(mPreview.GetOrigin().x, 180);
  EXPECT_FLOAT_EQ(mPreview.GetOrigin().y, 130);
  EXPECT_EQ(mLog.lines, std::vector<std::string>{"root 160,120 -> 180,130"});
}

TEST_F(PreviewDrag, TheOriginRefusesAPositionOnOrBeyondTheScreensEdge) {
  const struct {
    TPoint to;
    float x, y;
  } cases[] = {
      {{160 + 160, 0}, 160, 120},   // x equal to the game width
      {{-160, 0}, 160, 120},        // x equal to 0
      {{0, -120}, 160, 120},        // y equal to 0
      {{159, 119}, 319, 239},       // one step inside is taken
  };
  for (const auto& c : cases) {
    TAnimWindow preview(320, 240);
    preview.OnMouseDown({0, 0});
    preview.OnMouseMove(c.to);
    preview.OnMouseUp(c.to);
    EXPECT_FLOAT_EQ(preview.GetOrigin().x, c.x) << c.to.x << "," << c.to.y;
    EXPECT_FLOAT_EQ(preview.GetOrigin().y, c.y) << c.to.x << "," << c.to.y;
  }
}

TEST_F(PreviewDrag, TheSelectedSystemMovesWhereverThePressWasAndItsOffsetIsRecorded) {
  SetPosition(1, 100, 50);
  mPreview.SetSelected(1);
  Drag({{300, 200}, {305, 201}, {310, 203}});
  EXPECT_FLOAT_EQ(Position(1).x, 110);
  EXPECT_FLOAT_EQ(Position(1).y, 53);
  EXPECT_FLOAT_EQ(Position(0).x, 0) << "the other system stays";
  EXPECT_FLOAT_EQ(mPreview.GetOrigin().x, 160) << "and so does the origin";
  EXPECT_EQ(mLog.lines, std::vector<std::string>{"system 1 by 10,3"});
}

TEST_F(PreviewDrag, AFractionalPositionLosesItsFractionButTheRecordedOffsetIsTheTrueDifference) {
  SetPosition(0, 10.75f, -4.5f);
  mPreview.SetSelected(0);
  Drag({{0, 0}, {2, 1}});
  EXPECT_FLOAT_EQ(Position(0).x, 12);
  EXPECT_FLOAT_EQ(Position(0).y, -3);
  EXPECT_EQ(mLog.lines, std::vector<std::string>{"system 0 by 1.25,1.5"});
}

// A busy toolkit can fold a drag's last motion into the release: the drag still ends
// where the button is released, with or without a motion before.
TEST_F(PreviewDrag, TheReleaseIsWhereTheDragEndsWhenNoMotionReachedIt) {
  mPreview.OnMouseDown({10, 10});
  mPreview.OnMouseMove({15, 12});
  mPreview.OnMouseUp({30, 20});
  EXPECT_FLOAT_EQ(mPreview.GetOrigin().x, 180);
  EXPECT_FLOAT_EQ(mPreview.GetOrigin().y, 130);
  SetPosition(1, 100, 50);
  mPreview.SetSelected(1);
  mPreview.OnMouseDown({300, 200});
  mPreview.OnMouseUp({310, 203});
  EXPECT_FLOAT_EQ(Position(1).x, 110);
  EXPECT_FLOAT_EQ(Position(1).y, 53);
  EXPECT_EQ(mLog.lines, (std::vector<std::string>{"root 160,120 -> 180,130", "system 1 by 10,3"}));
}

TEST_F(PreviewDrag, AClickWithoutAMoveOrAMoveWithoutAPressRecordsNothing) {
  mPreview.OnMouseMove({50, 50});
  Drag({{40, 40}});
  mPreview.SetSelected(0);
  Drag({{40, 40}});
  EXPECT_FLOAT_EQ(mPreview.GetOrigin().x, 160);
  EXPECT_FLOAT_EQ(Position(0).x, 0);
  EXPECT_TRUE(mLog.lines.empty());
}

TEST_F(PreviewDrag, PerSystemOperationsIgnoreAnIndexPastTheEnd) {
  mPreview.MoveSystem(5, 1, 1);
  mPreview.SetSystemVisible(5, false);
  mPreview.RemoveSystem(5);
  f32 x = 0, y = 0;
  EXPECT_FALSE(mPreview.GetSystemPosition(5, x, y));
  EXPECT_EQ(mPreview.GetSystemCount(), 2);
  mPreview.RemoveSystem(0);
  EXPECT_EQ(mPreview.GetSystemCount(), 1);
}

}  // namespace
