// The graph editor's curves, selection and what the mouse and keys do to them.
#include <gtest/gtest.h>

#include "grapheditor.h"

namespace {

// Each point is inserted at the current end, so the list has to be given in rising time. The
// bounds default to 0 and 1.
std::unique_ptr<GraphCurve> Curve(std::initializer_list<GraphPoint> points, double lo = 0, double hi = 1) {
  auto curve = std::make_unique<GraphCurve>(lo, hi);
  curve->SetTimeSpan(1000);
  for (const GraphPoint& p : points) curve->InsertPoint(p, int(curve->mPoints.size()), p.mRed, p.mGreen, p.mBlue);
  return curve;
}

// A 400 x 200 plot over times 0..1000 and values 0..1, scales 1, offsets 0; a key at
// (t, v) is at client (50 + t x 0.4, 10 + 200 - v x 200).
class GraphEditorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    model.mTimeSpan = 1000;
    // The range is fixed before the curve is added, because a curve takes it over when it is added
    // and not afterwards.
    model.SetValueRange(0, 1);
    auto curve = Curve({{0, 0.5}, {500, 0.5}, {1000, 0.5}});
    // A successful AddCurve takes the curve out of the pointer, so it is not used after this; when
    // refused, the pointer keeps it.
    ASSERT_TRUE(model.AddCurve(curve, 0));
    model.TakeView(400, 200);
  }
  // Time 500 is at 50 + 200 = 250, and value 0.5 at 210 - 100 = 110. One pixel is thus 2.5 of time
  // or 0.005 of value, and smaller values lie further down.
  static int X(double t) { return 50 + int(t * 0.4); }
  static int Y(double v) { return 10 + 200 - int(v * 200); }
  // Looked up at each call, so an insertion or deletion in between does no harm; the index has to
  // exist.
  const GraphPoint& Point(int i) { return model.Curves()[0]->mPoints[size_t(i)]; }

  GraphEditorModel model;
};

TEST_F(GraphEditorTest, AddCurveRefusesATakenIdAndFixedRangesOverrideBounds) {
  auto duplicate = Curve({{0, 0}}, 5, 6);
  EXPECT_FALSE(model.AddCurve(duplicate, 0));
  EXPECT_TRUE(duplicate) << "the caller keeps it";
  EXPECT_EQ(model.Curves().size(), 1u);
  EXPECT_TRUE(model.AddCurve(duplicate, 1));
  EXPECT_EQ(model.FindCurve(1)->mMinValue, 0) << "takes the fixed range";
  EXPECT_EQ(model.FindCurve(7), nullptr);

  GraphEditorModel fresh;
  auto own = Curve({}, 5, 6);
  // The opposite order to SetUp: the curve comes first, the range second, and the curve keeps its
  // own bounds.
  fresh.AddCurve(own, 0);
  fresh.SetValueRange(0, 1);
  EXPECT_EQ(fresh.FindCurve(0)->mMinValue, 5) << "added before the range was fixed";
}

TEST_F(GraphEditorTest, HidingTheSelectedCurveClearsTheSelection) {
  auto other = Curve({{0, 0.1}});
  model.AddCurve(other, 1);
  model.SelectPoint(0, 1);
  EXPECT_FALSE(model.SetCurveVisible(7, false));
  // The result tells whether the selection was lost, not whether the curve was found: hiding curve
  // 1 gives false like the unknown id 7, and hiding the selected curve 0 gives true.
  EXPECT_FALSE(model.SetCurveVisible(1, false));
  EXPECT_EQ(model.SelectedIndex(), 1) << "another curve: the selection stays";
  EXPECT_TRUE(model.SetCurveVisible(0, false));
  EXPECT_EQ(model.SelectedCurve(), -1);
  EXPECT_FALSE(model.LeftDown(X(0), Y(0.5), false)) << "hidden curves are not hit";
}

TEST_F(GraphEditorTest, RemovingTheSelectedCurveMovesTheSelectionToTheFirst) {
  auto other = Curve({{0, 0.1}, {10, 0.2}});
  model.AddCurve(other, 1);
  model.SelectPoint(1, 1);
  // The selection does not keep its point index: point 1 of the removed curve becomes point 0 of
  // the first one left.
  EXPECT_TRUE(model.RemoveCurve(1));
  EXPECT_EQ(model.SelectedCurve(), 0);
  EXPECT_EQ(model.SelectedIndex(), 0);
  EXPECT_FALSE(model.RemoveCurve(1));
  model.ClearCurves();
  EXPECT_TRUE(model.Curves().empty());
  EXPECT_EQ(model.SelectedPoint(), nullptr);
}

TEST_F(GraphEditorTest, APressSelectsOnlyWithinEightPixels) {
  EXPECT_FALSE(model.LeftDown(X(500) + 8, Y(0.5), false)) << "exactly 8 pixels away";
  EXPECT_EQ(model.SelectedCurve(), -1);
  // 5 across and 5 down make a distance of about 7.07, inside the limit, while 8 straight across
  // is just outside. The distance is measured in a line, not per axis.
  EXPECT_TRUE(model.LeftDown(X(500) + 5, Y(0.5) - 5, false));
  EXPECT_EQ(model.SelectedIndex(), 1);
  EXPECT_TRUE(model.Dragging());
  EXPECT_FALSE(model.DoubleClickPicks()) << "only in colour mode";
  model.LeftUp();
  EXPECT_FALSE(model.Dragging());
}

TEST_F(GraphEditorTest, DraggingMovesThePointBetweenItsNeighboursWithinItsBounds) {
  ASSERT_TRUE(model.LeftDown(X(500), Y(0.5), false));
  EXPECT_TRUE(model.Motion(X(750), Y(0.75)));
  EXPECT_DOUBLE_EQ(Point(1).mTime, 750);
  EXPECT_DOUBLE_EQ(Point(1).mValue, 0.75);
  // The neighbour's own time is already refused, so two points never share one. The value is
  // refused along with it: 0.2 is not stored.
  EXPECT_FALSE(model.Motion(X(1000), Y(0.2))) << "to the next point's time: nothing moves";
  EXPECT_DOUBLE_EQ(Point(1).mTime, 750);
  EXPECT_FALSE(model.Motion(X(0), Y(0.2))) << "to the previous point's time";
  // Too far up or down is treated differently from too far sideways: the value is held at the
  // bound and the move still counts.
  EXPECT_TRUE(model.Motion(X(600), Y(1.5)));
  EXPECT_DOUBLE_EQ(Point(1).mValue, 1) << "the maximum is stored";
  EXPECT_TRUE(model.Motion(X(600), Y(-1)));
  EXPECT_DOUBLE_EQ(Point(1).mValue, 0) << "the minimum is stored";
}

TEST_F(GraphEditorTest, TheFirstPointKeepsItsTime) {
  ASSERT_TRUE(model.LeftDown(X(0), Y(0.5), false));
  // The mouse is at time 250, which is allowed, so the value follows while the time is held at 0.
  EXPECT_TRUE(model.Motion(X(250), Y(0.25)));
  EXPECT_DOUBLE_EQ(Point(0).mTime, 0);
  EXPECT_DOUBLE_EQ(Point(0).mValue, 0.25);
  // The mouse's time is compared with the neighbour although this point's time would not change:
  // 600 lies past 500, so the value stays too.
  EXPECT_FALSE(model.Motion(X(600), Y(0.9))) << "past the second point: nothing at all";
  EXPECT_DOUBLE_EQ(Point(0).mValue, 0.25);
}

TEST_F(GraphEditorTest, TheLastPointKeepsTheDurationAsTheFirstKeepsZero) {
  ASSERT_TRUE(model.LeftDown(X(1000), Y(0.5), false));
  // What is compared with the neighbour at 500 is the mouse's time, 800, not the 1000 the point
  // keeps.
  EXPECT_TRUE(model.Motion(X(800), Y(0.25)));
  EXPECT_EQ(Point(2).mTime, 1000);
  EXPECT_DOUBLE_EQ(Point(2).mValue, 0.25);
  EXPECT_FALSE(model.Motion(X(400), Y(0.9))) << "past the point before it: nothing at all";
  EXPECT_DOUBLE_EQ(Point(2).mValue, 0.25);
}

// A point's time moves only once the mouse leaves the press's column by more than a few
// pixels; back in that column it has exactly the time it had.
TEST_F(GraphEditorTest, ATimeMovesOnlyPastAFewPixelsSideways) {
  ASSERT_TRUE(model.LeftDown(X(500) + 3, Y(0.5), false));
  // The press was at column 253, and 4 pixels to either side still count as standing still, while
  // the value follows from the first move.
  for (int dx : {0, 1, 4, -4, -1}) {
    EXPECT_TRUE(model.Motion(X(500) + 3 + dx, Y(0.75))) << dx;
    EXPECT_EQ(Point(1).mTime, 500) << dx;
    EXPECT_DOUBLE_EQ(Point(1).mValue, 0.75) << dx;
  }
  // At column 258 the time is (258 - 50) / 0.4 = 520, the mouse's own place. The 3 pixels between
  // the press and the point are not carried along.
  EXPECT_TRUE(model.Motion(X(500) + 3 + 5, Y(0.75)));
  EXPECT_DOUBLE_EQ(Point(1).mTime, 520) << "past it the point follows the mouse";
  EXPECT_TRUE(model.Motion(X(500) + 3 - 5, Y(0.75)));
  EXPECT_DOUBLE_EQ(Point(1).mTime, 495);
  // Back in the press's column the time from before the drag returns exactly. Worked out from the
  // pixel it would be 507.5.
  EXPECT_TRUE(model.Motion(X(500) + 3, Y(0.25)));
  EXPECT_EQ(Point(1).mTime, 500);
  model.LeftUp();
  // The next press counts from where it is.
  ASSERT_TRUE(model.LeftDown(X(500), Y(0.25), false));
  EXPECT_TRUE(model.Motion(X(500) + 4, Y(0.5)));
  EXPECT_EQ(Point(1).mTime, 500);
}

TEST_F(GraphEditorTest, DeleteKeepsTheFirstPointAndAtLeastTwo) {
  model.SelectPoint(0, 0);
  EXPECT_FALSE(model.DeleteSelected());
  model.SelectPoint(0, 1);
  EXPECT_TRUE(model.DeleteSelected());
  EXPECT_EQ(model.Curves()[0]->mPoints.size(), 2u);
  // The deleted point was the selected one, so the selection is cleared; the next deletion needs a
  // new one.
  EXPECT_EQ(model.SelectedCurve(), -1);
  model.SelectPoint(0, 1);
  EXPECT_FALSE(model.DeleteSelected()) << "two points left";
}

TEST_F(GraphEditorTest, RightClickInsertsOnTheNearestSegmentInsideIt) {
  // The new key lies on the segment, not under the mouse: 3 pixels higher the mouse is at 0.515,
  // but the key gets 0.5 and the curve keeps its shape. It becomes the selected point.
  EXPECT_TRUE(model.RightUp(X(250), Y(0.5) - 3));
  ASSERT_EQ(model.Curves()[0]->mPoints.size(), 4u);
  EXPECT_DOUBLE_EQ(Point(1).mTime, 250);
  EXPECT_DOUBLE_EQ(Point(1).mValue, 0.5);
  EXPECT_EQ(model.SelectedIndex(), 1);
  EXPECT_FALSE(model.RightUp(X(0) - 3, Y(0.5) - 3)) << "the foot is the segment's end";
  EXPECT_FALSE(model.RightUp(X(700), Y(0.5) - 8)) << "8 pixels away";
}

TEST_F(GraphEditorTest, ZoomPanAndWheelChangeTheView) {
  // With the last argument true the press starts a zoom instead of looking for a point.
  model.LeftDown(100, 100, true);
  EXPECT_TRUE(model.Zooming());
  model.Motion(110, 110);
  EXPECT_FLOAT_EQ(model.ValueScale(), 0.9f) << "as far across as down: the value axis";
  EXPECT_FLOAT_EQ(model.TimeScale(), 1);
  // Each move counts from the one before, not from the press: 20 across against 5 down since (110,
  // 110) picks the time axis, and the scale goes from 1 to 1.2.
  model.Motion(130, 115);
  EXPECT_FLOAT_EQ(model.TimeScale(), 1.2f);
  model.Motion(130, 1000);
  EXPECT_FLOAT_EQ(model.ValueScale(), 0.1f) << "never below 0.1";
  model.LeftUp();
  EXPECT_FALSE(model.Zooming());

  model.SetScales(2, 0.5f);
  model.MiddleDown(100, 100);
  // The expected offsets match a shift against the mouse divided by the scale: 20 / 2 = 10 for the
  // time and 10 x 0.01 / 0.5 = 0.2 for the value.
  model.Motion(120, 110);
  EXPECT_FLOAT_EQ(model.TimeOffset(), -10);
  EXPECT_FLOAT_EQ(model.ValueOffset(), -0.2f);
  model.MiddleUp();
  model.Motion(200, 200);
  EXPECT_FLOAT_EQ(model.TimeOffset(), -10);

  model.SetScales(1, 1);
  // With true the wheel changes the value scale alone, by 120 x 0.001; with false both scales
  // change, and both stop at 0.1.
  model.Wheel(120, true);
  EXPECT_FLOAT_EQ(model.TimeScale(), 1);
  EXPECT_FLOAT_EQ(model.ValueScale(), 1.12f);
  model.Wheel(-100000, false);
  EXPECT_FLOAT_EQ(model.TimeScale(), 0.1f);
  EXPECT_FLOAT_EQ(model.ValueScale(), 0.1f);
}

TEST_F(GraphEditorTest, ResetAndFitSetTheViewFromTheSpans) {
  model.ResetView();
  EXPECT_FLOAT_EQ(model.TimeScale(), 0.9f);
  EXPECT_FLOAT_EQ(model.TimeOffset(), -10);
  EXPECT_FLOAT_EQ(model.ValueOffset(), 0.05f);
  model.FitView();
  EXPECT_FLOAT_EQ(model.TimeScale(), 0.9f) << "0.9 x 1000 / 1000";
  EXPECT_FLOAT_EQ(model.ValueScale(), 0.9f) << "all values alike: the scale stays";
  EXPECT_FLOAT_EQ(model.ValueOffset(), 0);
  model.SetScales(3, 3);
  GraphEditorModel single;
  single.mTimeSpan = 1000;
  // A single key spans neither time nor value, and a scale worked out from a zero span would mean
  // dividing by it. Both scales are left alone.
  auto one = Curve({{200, 0.5}});
  single.AddCurve(one, 0);
  single.SetScales(3, 4);
  single.FitView();
  EXPECT_FLOAT_EQ(single.TimeScale(), 3) << "one key: both spans are zero";
  EXPECT_FLOAT_EQ(single.ValueScale(), 4);
}

TEST_F(GraphEditorTest, FieldsAndColourClipboardWriteTheSelectedPoint) {
  EXPECT_FALSE(model.CommitFields("1", "2", "3", "0.5")) << "no selection";
  model.SelectPoint(0, 1);
  EXPECT_FALSE(model.PasteColour()) << "nothing copied yet";
  model.mColourMode = true;
  // The blank before the 7 is accepted.
  EXPECT_TRUE(model.CommitFields("200", "0", " 7", "0.25"));
  EXPECT_EQ(Point(1).mRed, 200);
  EXPECT_EQ(Point(1).mGreen, 0);
  EXPECT_EQ(Point(1).mBlue, 7);
  EXPECT_DOUBLE_EQ(Point(1).mValue, 0.25);
  EXPECT_TRUE(model.CopyColour());
  model.SelectPoint(0, 2);
  EXPECT_TRUE(model.PasteColour());
  EXPECT_EQ(Point(2).mRed, 200);
  EXPECT_EQ(Point(2).mBlue, 7);
}

// Typed values stay within the curve's range as a drag keeps them, colours within
// 0..255; a field that is not a number changes nothing and says which it is.
TEST_F(GraphEditorTest, TypedFieldsAreClampedAndNonNumbersRefused) {
  model.SelectPoint(0, 1);
  // The fields are committed together or not at all: with "x" for red, the good value 0.9 is not
  // stored either. Outside colour mode the colour fields are not read, so junk there does no harm,
  // and a comma is taken as the decimal point.
  const struct {
    bool colour;
    const char *red, *value;
    double expectedValue;
    int expectedRed;
    const char* refused;  // the field the message names; null: committed
  } cases[] = {
      {false, "0", "1e30", 1, 0, nullptr},       {false, "0", "-7", 0, 0, nullptr},
      {false, "0", "0,75", 0.75, 0, nullptr},    {false, "junk", "0.5", 0.5, 0, nullptr},  // hidden colour fields
      {false, "0", "abc", 0.5, 0, "Value"},      {false, "0", "", 0.5, 0, "Value"},
      {false, "0", "0.25abc", 0.5, 0, "Value"},  {true, "300", "0.5", 0.5, 255, nullptr},
      {true, "-4", "0.5", 0.5, 0, nullptr},      {true, "x", "0.9", 0.5, 0, "The R field"},
      {true, "10", "y", 0.5, 0, "The A field"},
  };
  for (const auto& c : cases) {
    model.mColourMode = c.colour;
    // Each case starts from value 0.5 and red 0. Otherwise a refused case would show what the case
    // before it had stored.
    model.Curves()[0]->mPoints[1].mValue = 0.5;
    model.Curves()[0]->mPoints[1].mRed = 0;
    std::string refused;
    EXPECT_EQ(model.CommitFields(c.red, "0", "0", c.value, &refused), c.refused == nullptr) << c.red << " " << c.value;
    EXPECT_DOUBLE_EQ(Point(1).mValue, c.expectedValue) << c.value;
    EXPECT_EQ(Point(1).mRed, c.expectedRed) << c.red;
    if (c.refused) {
      EXPECT_NE(refused.find(c.refused), std::string::npos) << refused;
    }
  }
}

TEST_F(GraphEditorTest, AColourModePressArmsTheDoubleClickPicker) {
  model.mColourMode = true;
  EXPECT_TRUE(model.LeftDown(X(0), Y(0.5), false));
  EXPECT_TRUE(model.DoubleClickPicks());
  // This press is far from every key. A miss has to disarm the picker, or a double click on empty
  // space would open it for the point hit earlier.
  EXPECT_FALSE(model.LeftDown(X(250), Y(0.1), false));
  EXPECT_FALSE(model.DoubleClickPicks());
}

}  // namespace
