// Writing edited graph curves back as the tables of a GUI_Graph call.
#include <gtest/gtest.h>

#include <random>

#include "grapheditor.h"
#include "graphrecord.h"
#include "graphtext.h"

namespace {

using Curves = std::vector<std::unique_ptr<GraphCurve>>;

// Builds curves from plain number lists, has BuildGraphTexts write them, and compares the three
// resulting texts. The values text holds a complete value per row with the duration to the next
// row, interpolating components that have no key there. The keys table and the keys text keep such
// gaps, as nil and as an empty field. The keys text is also what LoadGraphCurves reads, so the
// last test sends random curves through the writer and the reader and compares them.
struct P {
  double t, v;
  int r = 0, g = 0, b = 0;
};

// One inner list becomes one curve. Inserting at the current size appends, so the points keep the
// order of the list and the lists here must already be sorted by time.
Curves Make(const std::vector<std::vector<P>>& channels) {
  Curves curves;
  for (const auto& points : channels) {
    auto curve = std::make_unique<GraphCurve>(0, 1);
    for (const P& p : points) curve->InsertPoint(GraphPoint{p.t, p.v}, int(curve->mPoints.size()), p.r, p.g, p.b);
    curves.push_back(std::move(curve));
  }
  return curves;
}

// The expectation does not stop the test; after a refused write the texts come back as they were
// constructed and the caller's comparisons fail too.
GraphTexts Write(const Curves& curves, int n) {
  GraphTexts texts;
  EXPECT_TRUE(BuildGraphTexts(curves, GraphKind::ForComponents(n), &texts));
  return texts;
}

TEST(GraphText, OrdinalGraphWritesPlainValuesAndOneRowPerKey) {
  // Two keys need only one duration, 1000 - 0, because the last value has nothing to run to. The
  // keys text starts with the row count, 2.
  const GraphTexts t = Write(Make({{{0, 0.5}, {1000, 0.5}}}), 1);
  EXPECT_EQ(t.values, "{\n\t\t0.50,1000,\n\t\t0.50\n\t}");
  EXPECT_EQ(t.keysTable, "{\n\t\t{0.50,time=0.00},\n\t\t{0.50,time=1000.00}\n\t},");
  EXPECT_EQ(t.keysText, "2,0.00,0.50,1000.00,0.50,");
}

TEST(GraphText, Vec2ChannelsMergeByTimeWithNilAndInterpolatedValues) {
  // At time 500 only the second channel has a key. The tables of keys leave the first one out,
  // while the values row takes 0.50, found between 0.50 at 0 and 0.50 at 1000.
  const GraphTexts t = Write(Make({{{0, 0.5}, {1000, 0.5}}, {{0, 0.5}, {500, 1.0}, {1000, 0.5}}}), 2);
  EXPECT_EQ(t.keysTable, "{\n\t\t{0.50,0.50,time=0.00},\n\t\t{nil,1.00,time=500.00},\n\t\t{0.50,0.50,time=1000.00}\n\t},");
  EXPECT_EQ(t.values, "{\n\t\tVec2(0.50,0.50),500,\n\t\tVec2(0.50,1.00),500,\n\t\tVec2(0.50,0.50)\n\t}");
  EXPECT_EQ(t.keysText, "3,0.00,0.50,0.50,500.00,,1.00,1000.00,0.50,0.50,");
}

TEST(GraphText, ColourGraphWritesOneRowPerPointWithItsColour) {
  // A single curve supplies all four components: the three colour bytes divided by 255, then the
  // point's value as the fourth.
  const GraphTexts t = Write(Make({{{0, 1, 255, 255, 255}, {1000, 1, 255, 255, 255}}}), 4);
  EXPECT_EQ(t.values, "{\n\t\tColor(1.00,1.00,1.00,1.00),1000,\n\t\tColor(1.00,1.00,1.00,1.00)\n\t}");
  EXPECT_EQ(t.keysTable,
            "{\n\t\t{1.00,1.00,1.00,1.00,time=0.00},\n\t\t{1.00,1.00,1.00,1.00,time=1000.00},\n\t},")
      << "one comma more after the last row than the other kinds";
  EXPECT_EQ(t.keysText, "2,0.00,1.00,1.00,1.00,1.00,1000.00,1.00,1.00,1.00,1.00,");
}

TEST(GraphText, ColourDurationsTruncateWhileChannelDurationsRound) {
  // The gap of 999.9 is cut to 999 for a colour graph and rounded to 1000 for a channel graph, so
  // the two paths cannot share one conversion without changing the output.
  EXPECT_NE(Write(Make({{{0, 1}, {999.9, 1}}}), 4).values.find("),999,"), std::string::npos);
  EXPECT_NE(Write(Make({{{0, 1}, {999.9, 1}}}), 1).values.find("1.00,1000,"), std::string::npos);
}

TEST(GraphText, ColourComponentsAreWrittenAsFractionsOf255) {
  // 0.3 read in becomes 76; written back it is 76 / 255 = 0.298.
  GraphControlRecord record{"C", "0.00,0.00,0.00,0.00", "1.00,1.00,1.00,1.00", "1,0.00,0.30,0.30,0.30,0.30,"};
  GraphEditorModel model;
  const GraphKind kind = LoadGraphCurves(record, model);
  // Checking the stored byte first shows that the text below is rebuilt from 76 and does not
  // merely repeat the input.
  ASSERT_EQ(model.Curves()[0]->mPoints[0].mRed, 76);
  GraphTexts t;
  ASSERT_TRUE(BuildGraphTexts(model.Curves(), kind, &t));
  EXPECT_EQ(t.keysText, "1,0.00,0.30,0.30,0.30,0.30,");
}

TEST(GraphText, TimesThatPrintAlikeShareARowTimedFromTheLaterSample) {
  // Both first keys print as 100.00 and so share a row. From the later one the gap is 300 -
  // 100.004 = 199.996, which rounds to 200.
  const GraphTexts t = Write(Make({{{100.001, 0.1}, {300, 0.1}}, {{100.004, 0.2}, {300, 0.2}}}), 2);
  EXPECT_EQ(t.keysTable, "{\n\t\t{0.10,0.20,time=100.00},\n\t\t{0.10,0.20,time=300.00}\n\t},");
  EXPECT_EQ(t.values, "{\n\t\tVec2(0.10,0.20),200,\n\t\tVec2(0.10,0.20)\n\t}");
}

TEST(GraphText, AComponentBeforeItsFirstKeyRunsFromZero) {
  // The second channel's first key is at 200, so its value at 100 is interpolated for the values
  // text, but the keys table must still say nil or the edit would gain a key.
  const GraphTexts t = Write(Make({{{100, 0.4}, {200, 0.4}}, {{200, 0.8}}}), 2);
  EXPECT_EQ(t.values, "{\n\t\tVec2(0.40,0.40),100,\n\t\tVec2(0.40,0.80)\n\t}") << "half of 0.8 at time 100";
  EXPECT_EQ(t.keysTable, "{\n\t\t{0.40,nil,time=100.00},\n\t\t{0.40,0.80,time=200.00}\n\t},");
}

TEST(GraphText, Vec3RowsWithoutAComponentWriteNilAndAnEmptyField) {
  // The middle channel has a single key at 0. At time 10 its 3.00 is held in the values, while the
  // keys text shows the gap as two commas in a row.
  const GraphTexts t = Write(Make({{{0, 1}, {10, 2}}, {{0, 3}}, {{0, 5}, {10, 6}}}), 3);
  EXPECT_EQ(t.keysTable, "{\n\t\t{1.00,3.00,5.00,time=0.00},\n\t\t{2.00,nil,6.00,time=10.00}\n\t},");
  EXPECT_EQ(t.keysText, "2,0.00,1.00,3.00,5.00,10.00,2.00,,6.00,");
  EXPECT_EQ(t.values, "{\n\t\tVec3(1.00,3.00,5.00),10,\n\t\tVec3(2.00,3.00,6.00)\n\t}") << "the last value holds";
}

TEST(GraphText, KindsOfFiveComponentsWrapValuesInBraces) {
  // One key per channel gives one row, so no duration is written at all.
  const GraphTexts t = Write(Make({{{0, 1}}, {{0, 2}}, {{0, 3}}, {{0, 4}}, {{0, 5}}}), 5);
  EXPECT_EQ(t.values, "{\n\t\t{1.00,2.00,3.00,4.00,5.00}\n\t}");
  EXPECT_EQ(t.keysTable, "{\n\t\t{1.00,2.00,3.00,4.00,5.00,time=0.00}\n\t},");
}

TEST(GraphText, ManySharedTimesKeepEveryRowInChannelOrder) {
  std::vector<std::vector<P>> channels(3);
  // Sixty samples fall on twenty times, three to each. The values 1, 2 and 3 identify their
  // channels, so a merge that mixed up samples of equal time would show in the row.
  for (int i = 0; i < 20; ++i)
    for (int c = 0; c < 3; ++c) channels[size_t(c)].push_back({i * 10.0, c + 1.0});
  const GraphTexts t = Write(Make(channels), 3);
  for (int i = 0; i < 20; ++i) {
    const std::string row = "{1.00,2.00,3.00,time=" + std::to_string(i * 10) + ".00}";
    EXPECT_NE(t.keysTable.find(row), std::string::npos) << row;
  }
}

TEST(GraphText, KeysOfOneComponentThatPrintAlikeNeverGiveARowAnExtraComponent) {
  // Two keys of channel 0 at 100.001 and 100.004, and channel 1 keys printing alike in
  // reverse channel order (channel 1 first in time).
  const GraphTexts t = Write(Make({{{0, 1}, {100.001, 2}, {100.004, 3}, {200.004, 4}}, {{0, 5}, {200.001, 6}}}), 2);
  EXPECT_EQ(t.keysTable,
            "{\n\t\t{1.00,5.00,time=0.00},\n\t\t{2.00,nil,time=100.00},\n\t\t{3.00,nil,time=100.00},"
            "\n\t\t{4.00,6.00,time=200.00}\n\t},");
  EXPECT_EQ(t.keysText, "4,0.00,1.00,5.00,100.00,2.00,,100.00,3.00,,200.00,4.00,6.00,");
}

TEST(GraphText, NothingIsWrittenForACurveWithoutPointsOrCurvesThatDoNotFitTheKind) {
  // Recognisable old contents show whether a refused write has touched its output.
  GraphTexts t{"old", "old", "old"};
  EXPECT_FALSE(BuildGraphTexts(Make({{{0, 1}}, {}}), GraphKind::ForComponents(2), &t));
  EXPECT_FALSE(BuildGraphTexts(Make({}), GraphKind::ForComponents(1), &t));
  EXPECT_FALSE(BuildGraphTexts(Make({{}}), GraphKind::ForComponents(4), &t));
  EXPECT_FALSE(BuildGraphTexts(Make({{{0, 1}}}), GraphKind::ForComponents(2), &t));
  // The refusals cover one empty curve among two, no curves, an empty colour curve, too few curves
  // for the kind, and a kind of zero components.
  EXPECT_FALSE(BuildGraphTexts(Make({{{0, 1}}}), GraphKind::ForComponents(0), &t));
  EXPECT_EQ(t.values, "old");
}

TEST(GraphText, InterpolationWalksOneChannel) {
  // A sample is time, value, channel, in time order with the channels mixed. The sample at 150
  // belongs to channel 1 and must be skipped for channel 0; for channel 1 at time 50 it gives 9 x
  // 50 / 150 = 3.
  const std::vector<GraphSample> samples{{100, 1, 0}, {150, 9, 1}, {200, 3, 0}, {300, 5, 0}};
  struct Case {
    int channel;
    float time, expected;
  } cases[] = {
      {0, 50, 0.5f},   // from (0, 0) to the first sample
      {0, 150, 2},     // halfway between 100 and 200
      {0, 200, 3},     // a sample at the time itself is passed over: 100 .. 300
      {0, 400, 5},     // after the last: holds
      {1, 50, 3},      // the other channel
      {2, 50, 0},      // no sample at all
  };
  for (const Case& c : cases)
    EXPECT_FLOAT_EQ(InterpolateChannel(c.channel, c.time, samples), c.expected) << c.channel << " at " << c.time;
  EXPECT_FLOAT_EQ(InterpolateChannel(0, -5, {{0, 7, 0}}), 0) << "a next sample at time 0 gives the previous value";
}

// Writes random curves, reads the written keysText back the way the editor opens a
// graph, and expects the same keys (at the text's two decimals).
TEST(GraphText, RandomCurvesSurviveAWriteAndReadBack) {
  // The fixed seed makes each run draw the same curves, so a reported round number can be
  // reproduced.
  std::mt19937 random(1234);
  for (int round = 0; round < 300; ++round) {
    const int n = 1 + int(random() % 5);
    const bool colour = n == 4;  // four components are a colour graph
    std::vector<std::vector<P>> channels(colour ? 1 : size_t(n));
    for (auto& points : channels) {
      int time = int(random() % 50);
      const int count = 1 + int(random() % 8);
      for (int i = 0; i < count; ++i) {
        // Times and values are whole hundredths, which two decimals can hold.
        P p{time / 100.0, int(random() % 200) / 100.0};
        if (colour) p.r = int(random() % 256), p.g = int(random() % 256), p.b = int(random() % 256);
        points.push_back(p);
        // Adding at least one hundredth keeps the times of a curve distinct in print, so no two of
        // its keys can fall together.
        time += 1 + int(random() % 3000);
      }
    }
    const Curves curves = Make(channels);
    GraphTexts texts;
    const GraphKind kind = GraphKind::ForComponents(n);
    ASSERT_TRUE(BuildGraphTexts(curves, kind, &texts)) << round;

    std::string minText, maxText;
    // The bounds need one field per component, because the reader takes the number of curves and
    // the colour mode from them.
    for (int c = 0; c < n; ++c) {
      minText += c ? ",0.00" : "0.00";
      maxText += c ? ",2.00" : "2.00";
    }
    GraphEditorModel model;
    LoadGraphCurves(GraphControlRecord{"L", minText, maxText, texts.keysText}, model);
    ASSERT_EQ(model.Curves().size(), curves.size()) << round;
    for (size_t c = 0; c < curves.size(); ++c) {
      const auto& want = curves[c]->mPoints;
      const auto& got = model.Curves()[c]->mPoints;
      ASSERT_EQ(got.size(), want.size()) << "round " << round << " curve " << c << "\n" << texts.keysText;
      for (size_t i = 0; i < want.size(); ++i) {
        // Two decimals can be off by half a hundredth, 0.005; the limit leaves a little room for
        // floating point.
        EXPECT_NEAR(got[i].mTime, want[i].mTime, 0.006) << round;
        EXPECT_NEAR(got[i].mValue, want[i].mValue, 0.006) << round;
        if (colour) {
          // Rounding to two decimals can shift a byte by 0.005 x 255 = 1.275, and reading
          // truncates, so whole bytes may differ by up to 2.
          EXPECT_NEAR(got[i].mRed, want[i].mRed, 2) << round;
          EXPECT_NEAR(got[i].mBlue, want[i].mBlue, 2) << round;
        }
      }
    }
    GraphTexts again;
    ASSERT_TRUE(BuildGraphTexts(model.Curves(), kind, &again));
    if (!colour) {
      EXPECT_EQ(again.keysTable, texts.keysTable) << "a second write is stable, round " << round;
    }
  }
}

}  // namespace
