// Reading a graph button's texts into the editor's curves.
#include <gtest/gtest.h>

#include "grapheditor.h"
#include "graphrecord.h"

namespace {

// Splits a graph button's comma-separated texts into fields and turns them into the curves of a
// GraphEditorModel. The helper here drains a GraphFieldReader so that whole field lists can be
// compared. LoadGraphCurves takes a label, lower bounds, upper bounds and a keys text, fills the
// model it is given and returns the GraphKind. The keys text holds a row count, then rows of one
// time followed by a field per component.
std::vector<std::string> Fields(const std::string& text) {
  GraphFieldReader reader(text);
  std::vector<std::string> out;
  while (reader.HasMore()) out.push_back(reader.Next());
  return out;
}

TEST(GraphRecord, FieldsSplitAtCommasAndTheEmptyEndDoesNotCount) {
  using V = std::vector<std::string>;
  EXPECT_EQ(Fields(""), V{});
  EXPECT_EQ(Fields("0.00,1.00"), (V{"0.00", "1.00"}));
  // The first comma after 0.25 closes that field, the second closes an empty one, and nothing
  // after it is counted.
  EXPECT_EQ(Fields("2,0.00,0.50,0.50,1000.00,0.25,,"), (V{"2", "0.00", "0.50", "0.50", "1000.00", "0.25", ""}));
  EXPECT_EQ(Fields(",,"), (V{"", ""}));
  GraphFieldReader reader("x,");
  EXPECT_EQ(reader.NextNumber(), 0) << "not a number";
  EXPECT_EQ(reader.Next(), "") << "past the end";
}

TEST(GraphRecord, KindsFollowTheComponentCount) {
  EXPECT_EQ(GraphKind::ForComponents(1).prefix, "");
  EXPECT_EQ(GraphKind::ForComponents(2).prefix, "Vec2(");
  EXPECT_EQ(GraphKind::ForComponents(3).suffix, ")");
  EXPECT_EQ(GraphKind::ForComponents(4).prefix, "Color(");
  EXPECT_EQ(GraphKind::ForComponents(6).prefix, "{");
  EXPECT_EQ(GraphKind::ForComponents(6).suffix, "}");
}

TEST(GraphRecord, ChannelGraphGetsOneCurvePerComponentWithItsBoundsAndColour) {
  GraphEditorModel model;
  model.mTimeSpan = 400;
  // A row has four fields here, so "500.00,,0.25,," gives a point to component 1 alone, and the
  // last row's time replaces the span of 400.
  const GraphKind kind = LoadGraphCurves({"Size", "0.00,-1.00,2.00", "1.00,1.00,5.00",
                                          "3,0.00,0.10,0.20,0.30,500.00,,0.25,,1000.00,0.40,,0.60,"},
                                         model);
  EXPECT_EQ(kind.components, 3);
  ASSERT_EQ(model.Curves().size(), 3u);
  EXPECT_FALSE(model.mColourMode);
  EXPECT_EQ(model.mTimeSpan, 1000);
  EXPECT_EQ(model.ValueRange().mMin, 2) << "the last component's range is the graph's";
  EXPECT_EQ(model.ValueRange().mMax, 5);
  const GraphCurve& c1 = *model.Curves()[1];
  EXPECT_EQ(c1.mId, 1);
  EXPECT_EQ(c1.mColour, GraphColour::Rgba(227, 157, 230));
  EXPECT_EQ(c1.mTimeSpan, 1000);
  ASSERT_EQ(c1.mPoints.size(), 2u) << "no point where the row lacks the component";
  EXPECT_EQ(c1.mPoints[1].mTime, 500);
  EXPECT_DOUBLE_EQ(c1.mPoints[1].mValue, 0.25);
  EXPECT_EQ(model.Curves()[0]->mPoints.size(), 2u);
  EXPECT_EQ(model.Curves()[2]->mPoints.size(), 2u);
  EXPECT_EQ(c1.mMinValue, -1) << "each component keeps its own bounds";
  EXPECT_EQ(c1.mMaxValue, 1);
}

TEST(GraphRecord, ColourGraphGetsOneWhiteCurveWithColouredPoints) {
  GraphEditorModel model;
  // A colour row is time, red, green, blue, value. Colours are scaled by 255 and truncated: 0.50
  // gives 127.5, stored as 127, and 0.30 gives 76.
  LoadGraphCurves({"Tint", "0.00,0.00,0.00,0.00", "1.00,1.00,1.00,1.00", "2,0.00,1.00,0.50,0.30,0.80,250.00,0,0,0,1,"},
                  model);
  ASSERT_EQ(model.Curves().size(), 1u);
  EXPECT_TRUE(model.mColourMode);
  const GraphCurve& c = *model.Curves()[0];
  EXPECT_EQ(c.mColour, GraphColour::Rgba(255, 255, 255));
  ASSERT_EQ(c.mPoints.size(), 2u);
  EXPECT_EQ(c.mPoints[0].mRed, 255);
  EXPECT_EQ(c.mPoints[0].mGreen, 127);
  EXPECT_EQ(c.mPoints[0].mBlue, 76);
  EXPECT_DOUBLE_EQ(c.mPoints[0].mValue, 0.8);
  EXPECT_EQ(model.mTimeSpan, 250);
}

TEST(GraphRecord, ARowCountBeyondTheRowsPresentReadsOnlyThoseRows) {
  GraphEditorModel channel;
  // The leading count is only an upper limit. Reading has to stop at the end of the text, or two
  // billion rows would be attempted.
  LoadGraphCurves({"A", "0.00", "1.00", "2000000000,0.00,0.50,"}, channel);
  EXPECT_EQ(channel.Curves()[0]->mPoints.size(), 1u);
  GraphEditorModel colour;
  LoadGraphCurves({"A", "0,0,0,0", "1,1,1,1", "2000000000,0.00,1,1,1,1,"}, colour);
  EXPECT_EQ(colour.Curves()[0]->mPoints.size(), 1u);
  GraphEditorModel empty;
  // The number of curves comes from the bounds, so both exist even without keys.
  LoadGraphCurves({"A", "0.00,0.00", "1.00,1.00", ""}, empty);
  ASSERT_EQ(empty.Curves().size(), 2u);
  EXPECT_TRUE(empty.Curves()[0]->mPoints.empty());
  EXPECT_EQ(empty.Curves()[0]->mTimeSpan, 0);
}

}  // namespace
