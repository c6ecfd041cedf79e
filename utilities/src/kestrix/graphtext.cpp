/*
 * Writes edited curves back as three texts that describe the same keys. BuildGraphTexts checks the
 * curves against the kind and hands them to the colour writer or the channel writer. The channel
 * writer flattens all curves into samples, merges those into rows by printed time and fills the
 * gaps of channels without a key. Each writer builds its texts in a local and moves them to the
 * caller at the end.
 */
#include "graphtext.h"

#include <algorithm>
#include <cmath>

#include "numbertext.h"

namespace {

std::string Two(double value) { return FormatTwoDecimals(value); }

// Whole time units between two colour keys, truncated.
std::string WholeDuration(float duration) { return std::to_string(TruncToInt(duration)); }

bool BuildColourTexts(const GraphCurve& curve, const GraphKind& kind, GraphTexts* out) {
  const auto& points = curve.mPoints;
  GraphTexts t;
  t.values = "{\n\t\t" + kind.prefix;
  t.keysTable = "{\n\t\t{";
  t.keysText = std::to_string(points.size()) + ",";
  for (size_t i = 0; i < points.size(); ++i) {
    const GraphPoint& p = points[i];
    // Bytes become fractions again, with mValue as the fourth component: 127 / 255 prints as 0.50,
    // which LoadColourCurve turns back into 127.
    const double r = p.mRed / 255.0, g = p.mGreen / 255.0, b = p.mBlue / 255.0, a = p.mValue;
    t.keysText += Two(p.mTime) + "," + Two(r) + "," + Two(g) + "," + Two(b) + "," + Two(a) + ",";
    t.keysTable += Two(r) + "," + Two(g) + "," + Two(b) + "," + Two(a) + ",time=" + Two(p.mTime) + "},\n\t\t{";
    t.values += Two(r) + "," + Two(g) + "," + Two(b) + "," + Two(a);
    // The values table holds the time to the next key instead of the key's own time, so the last
    // key has none. Keys at 0.50 and 2.25 are 1.75 apart, written as 1.
    if (i + 1 < points.size())
      t.values += kind.suffix + "," + WholeDuration(float(points[i + 1].mTime - p.mTime)) + ",\n\t\t" + kind.prefix;
  }
  // Every row has already opened the next one. Cutting the last tab and brace leaves one tab,
  // after which the table itself is closed.
  t.keysTable.resize(t.keysTable.size() - 2);
  t.keysTable += "},";
  t.values += kind.suffix + "\n\t}";
  *out = std::move(t);
  return true;
}

// One row of the keys table: samples whose times print alike, at most one per channel,
// in channel order.
struct Row {
  std::string time;
  std::vector<GraphSample> samples;
};

// Takes a copy, so sorting here leaves the caller's samples alone. Times of 0.501 and 0.504 both
// print as 0.50 and share a row if their channels differ; two such keys of one channel get a row
// each, so neither is lost.
std::vector<Row> MergeIntoRows(std::vector<GraphSample> samples) {
  std::stable_sort(samples.begin(), samples.end(),
                   [](const GraphSample& a, const GraphSample& b) { return a.time < b.time; });
  std::vector<Row> rows;
  for (const GraphSample& s : samples) {
    const std::string time = Two(s.time);
    const bool joins = !rows.empty() && rows.back().time == time &&
                       std::none_of(rows.back().samples.begin(), rows.back().samples.end(),
                                    [&](const GraphSample& o) { return o.channel == s.channel; });
    if (!joins) rows.push_back({time, {}});
    rows.back().samples.push_back(s);
  }
  // Within a row the samples are still in time order, but the gap filling in BuildChannelTexts
  // needs ascending channels.
  for (Row& row : rows)
    std::stable_sort(row.samples.begin(), row.samples.end(),
                     [](const GraphSample& a, const GraphSample& b) { return a.channel < b.channel; });
  return rows;
}

bool BuildChannelTexts(const std::vector<std::unique_ptr<GraphCurve>>& curves, const GraphKind& kind,
                       GraphTexts* out) {
  const int n = kind.components;
  std::vector<GraphSample> samples;
  for (size_t c = 0; c < curves.size(); ++c)
    for (const GraphPoint& p : curves[c]->mPoints) samples.push_back({float(p.mTime), float(p.mValue), int(c)});
  const std::vector<Row> rows = MergeIntoRows(samples);
  // Interpolation walks the samples in time order.
  std::stable_sort(samples.begin(), samples.end(),
                   [](const GraphSample& a, const GraphSample& b) { return a.time < b.time; });

  GraphTexts t;
  t.values = "{\n\t\t" + kind.prefix;
  t.keysTable = "{\n\t\t{";
  t.keysText = std::to_string(rows.size()) + ",";
  // Fills channels from up to, but not including, to. A gap is an empty field in keysText and nil
  // in the keys table, so it loads again as no key; the values table needs a number there and gets
  // the interpolated one. With three channels and a key only in channel 1, the calls cover 0 to 1
  // and then 2 to 3.
  auto fillMissing = [&](int from, int to, float at, std::string* rowValues) {
    for (int ch = from; ch < to; ++ch) {
      *rowValues += ",";
      t.keysTable += "nil,";
      t.values += Two(InterpolateChannel(ch, at, samples)) + ",";
    }
  };
  float previous = 0;
  for (size_t r = 0; r < rows.size(); ++r) {
    const Row& row = rows[r];
    std::string rowValues;
    int next = 0;
    for (const GraphSample& s : row.samples) {
      fillMissing(next, s.channel, s.time, &rowValues);
      const std::string value = Two(s.value) + ",";
      t.keysTable += value;
      rowValues += value;
      t.values += value;
      next = s.channel + 1;
      // Still needed after the loop, as the time for the trailing gap and as the start of the
      // duration to the next row.
      previous = s.time;
    }
    fillMissing(next, n, previous, &rowValues);
    if (r + 1 < rows.size()) {
      t.keysTable += "time=" + row.time + "},\n\t\t{";
      // Removes the comma after the row's last value so that the suffix follows directly. There is
      // one, because a kind has at least one component here.
      t.values.pop_back();
      t.values += kind.suffix + "," + FormatNoDecimals(rows[r + 1].samples.front().time - previous) + ",\n\t\t" +
                  kind.prefix;
    } else {
      t.keysTable += "time=" + row.time + "}\n\t},";
    }
    t.keysText += row.time + "," + rowValues;
  }
  t.values.pop_back();
  t.values += kind.suffix + "\n\t}";
  *out = std::move(t);
  return true;
}

}  // namespace

bool BuildGraphTexts(const std::vector<std::unique_ptr<GraphCurve>>& curves, const GraphKind& kind, GraphTexts* out) {
  // Both writers rely on this check: they dereference the curves and assume at least one point in
  // each.
  for (const auto& curve : curves)
    if (!curve || curve->mPoints.empty()) return false;
  if (kind.IsColour()) return curves.size() == 1 && BuildColourTexts(*curves[0], kind, out);
  if (kind.components < 1 || int(curves.size()) != kind.components) return false;
  return BuildChannelTexts(curves, kind, out);
}

// Samples must be in time order, because the first later sample of the channel ends the search.
// Between (1, 10) and (3, 20), time 2 gives f = 0.5 and the value 15.
float InterpolateChannel(int channel, float time, const std::vector<GraphSample>& samples) {
  float prevTime = 0, prevValue = 0;
  for (const GraphSample& s : samples) {
    if (s.channel != channel) continue;
    if (s.time < time) {
      prevTime = s.time;
      prevValue = s.value;
    } else if (s.time > time) {
      // Without an earlier sample prevTime is 0 as well, and the division below would be by zero.
      if (s.time == 0) return prevValue;
      const float f = float((time - prevTime) / (s.time - prevTime));
      return float(prevValue + (s.value - prevValue) * f);
    }
  }
  return prevValue;
}
