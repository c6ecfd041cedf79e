/*
 * Splits a button's comma-separated texts into fields and turns them into the curves the editor
 * model holds. The number of fields in minText picks the kind: four components load as one colour
 * curve, any other count as one curve per component. Both loaders read the row count first and
 * then walk the rows, so the model's time span ends up as the time of the last row read.
 */
#include "graphrecord.h"

#include <memory>

#include "grapheditor.h"
#include "numbertext.h"

GraphFieldReader::GraphFieldReader(const std::string& text) {
  size_t start = 0;
  // "1,,2," gives "1", "" and "2": after the final comma start equals the text's size, so no empty
  // field is added.
  while (start < text.size()) {
    const size_t comma = text.find(',', start);
    if (comma == std::string::npos) {
      mFields.push_back(text.substr(start));
      break;
    }
    mFields.push_back(text.substr(start, comma - start));
    start = comma + 1;
  }
}

std::string GraphFieldReader::Next() { return mNext < mFields.size() ? mFields[mNext++] : std::string(); }
double GraphFieldReader::NextNumber() { return ReadLeadingNumber(Next()); }
int GraphFieldReader::NextInt() { return ReadLeadingInt(Next()); }

GraphKind GraphKind::ForComponents(int n) {
  switch (n) {
    case 1: return {1, "", ""};
    case 2: return {2, "Vec2(", ")"};
    case 3: return {3, "Vec3(", ")"};
    case 4: return {4, "Color(", ")"};
    default: return {n, "{", "}"};
  }
}

GraphColour GraphChannelColour(int k) {
  switch (k) {
    case 0: return GraphColour::Rgba(123, 214, 223);
    case 1: return GraphColour::Rgba(227, 157, 230);
    case 2: return GraphColour::Rgba(235, 231, 156);
    default: return GraphColour::Rgba(255, 255, 255);
  }
}

namespace {

void LoadColourCurve(const GraphControlRecord& record, GraphEditorModel& model) {
  model.SetValueRange(0, 1);
  model.mColourMode = true;
  auto curve = std::make_unique<GraphCurve>(0, 1);
  curve->SetColour(GraphColour::Rgba(255, 255, 255));
  GraphFieldReader keys(record.keysText);
  const int count = keys.NextInt();
  // Both conditions are needed: the count limits the rows, and HasMore stops the loop when the
  // text holds fewer rows than it claims.
  for (int i = 0; i < count && keys.HasMore(); ++i) {
    GraphPoint p;
    p.mTime = keys.NextNumber();
    const double red = keys.NextNumber(), green = keys.NextNumber(), blue = keys.NextNumber();
    p.mValue = keys.NextNumber();
    // Colour parts are stored as fractions and become bytes by truncation: 0.50 * 255 = 127.5
    // gives 127.
    curve->InsertPoint(p, i, TruncToInt(red * 255), TruncToInt(green * 255), TruncToInt(blue * 255));
    curve->SetTimeSpan(p.mTime);
    model.mTimeSpan = p.mTime;
  }
  model.AddCurve(curve, 0);
}

void LoadChannelCurves(const GraphControlRecord& record, int n, GraphEditorModel& model) {
  GraphFieldReader mins(record.minText), maxs(record.maxText);
  // The fields of minText decide how many curves are made. Each pass reads keysText again from its
  // start and keeps only column k.
  for (int k = 0; mins.HasMore(); ++k) {
    const double lo = mins.NextNumber(), hi = maxs.NextNumber();
    auto curve = std::make_unique<GraphCurve>(lo, hi);
    curve->SetRange(lo, hi);
    model.SetValueRange(lo, hi);
    GraphFieldReader keys(record.keysText);
    double lastTime = 0;
    if (keys.HasMore()) {
      const int count = keys.NextInt();
      for (int row = 0; row < count && keys.HasMore(); ++row) {
        const double time = keys.NextNumber();
        model.mTimeSpan = time;
        // Taken even when this channel has no key in the row, so all channels get the same time
        // span.
        lastTime = time;
        // All n fields must be consumed, or the next row's time would be read from the wrong
        // field. With n = 3, the row "0.50,1.00,,2.00," gives channels 0 and 2 a key and channel 1
        // none.
        for (int c = 0; c < n; ++c) {
          const std::string field = keys.Next();
          if (c != k || field.empty()) continue;
          GraphPoint p;
          p.mTime = time;
          p.mValue = ReadLeadingNumber(field);
          curve->InsertPoint(p, int(curve->mPoints.size()), 0, 0, 0);
        }
      }
    }
    curve->SetColour(GraphChannelColour(k));
    curve->SetTimeSpan(lastTime);
    model.AddCurve(curve, k);
  }
}

}  // namespace

GraphKind LoadGraphCurves(const GraphControlRecord& record, GraphEditorModel& model) {
  const GraphKind kind = GraphKind::ForComponents(int(GraphFieldReader(record.minText).Count()));
  if (kind.IsColour())
    LoadColourCurve(record, model);
  else
    LoadChannelCurves(record, kind.components, model);
  return kind;
}
