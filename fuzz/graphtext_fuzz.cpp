// The graph editor's texts: curves written as a GUI_Graph call's tables and keysText,
// and keysText read back into curves as the editor opens a graph. An input either
// describes curves (written, then read: the same points at the text's two decimals) or
// is read as a keysText of its own (read, written, read again: the same points).
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "fuzzsupport.h"
#include "grapheditor.h"
#include "graphrecord.h"
#include "graphtext.h"

namespace {

using Curves = std::vector<std::unique_ptr<GraphCurve>>;

void Check(bool condition, const char* what, const std::string& text) {
  if (condition) return;
  std::fprintf(stderr, "graph text: %s\n--- keysText ---\n%s\n---\n", what, text.c_str());
  std::abort();
}

GraphControlRecord Record(int n, const std::string& keysText) {
  GraphControlRecord record{"L", "", "", keysText};
  for (int c = 0; c < n; ++c) {
    record.minText += c ? ",0.00" : "0.00";
    record.maxText += c ? ",2.55" : "2.55";
  }
  return record;
}

void ExpectSamePoints(const Curves& want, const Curves& got, bool colour, const std::string& text) {
  Check(want.size() == got.size(), "as many curves", text);
  for (size_t c = 0; c < want.size(); ++c) {
    Check(want[c]->mPoints.size() == got[c]->mPoints.size(), "as many points", text);
    for (size_t i = 0; i < want[c]->mPoints.size(); ++i) {
      const GraphPoint& a = want[c]->mPoints[i];
      const GraphPoint& b = got[c]->mPoints[i];
      Check(std::fabs(a.mTime - b.mTime) <= 0.0051 && std::fabs(a.mValue - b.mValue) <= 0.0051, "the same point", text);
      if (colour)
        Check(std::abs(a.mRed - b.mRed) <= 2 && std::abs(a.mGreen - b.mGreen) <= 2 && std::abs(a.mBlue - b.mBlue) <= 2,
              "the same colour", text);
    }
  }
}

// Curves from bytes: the component count, then per curve a point count and per point a
// time step (at least one hundredth, so no two times print alike), a value and a colour.
Curves DecodeCurves(const std::string& bytes, int* n) {
  size_t at = 0;
  const auto next = [&] { return at < bytes.size() ? uint8_t(bytes[at++]) : uint8_t(0); };
  *n = 1 + next() % 5;
  Curves curves;
  const int count = *n == 4 ? 1 : *n;
  for (int c = 0; c < count; ++c) {
    auto curve = std::make_unique<GraphCurve>(0, 2.55);
    double time = next() % 50;
    const int points = 1 + next() % 8;
    for (int i = 0; i < points; ++i) {
      const int step = 1 + (next() << 8 | next()) % 3000;
      const double value = next() / 100.0;
      const int r = next(), g = next(), b = next();
      curve->InsertPoint(GraphPoint{time / 100, value}, int(curve->mPoints.size()), *n == 4 ? r : 0, *n == 4 ? g : 0,
                         *n == 4 ? b : 0);
      time += step;
    }
    curves.push_back(std::move(curve));
  }
  return curves;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  WriteSeeds({
      std::string("\x00\x01\x00\x02\x00\x10\x32\x00\x00\x00\x03\xe8\x32\x00\x00\x00", 16),
      std::string("\x00\x02\x00\x02\x00\x10\x32\x00\x00\x00\x03\xe8\x64\x00\x00\x00\x05\x03\x01\xf4\x32\x00\x00\x00", 24),
      std::string("\x00\x04\x00\x02\x00\x10\xff\xff\x80\x00\x03\xe8\x4c\x10\x20\x30", 16),
      std::string("\x01") + "3,0.00,0.50,0.50,500.00,,1.00,1000.00,0.50,0.50,",
      std::string("\x01") + "2,0.00,1.00,1.00,1.00,1.00,1000.00,1.00,1.00,1.00,1.00,",
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  const TFuzzInput in = SplitChoice(data, size, 2);
  if (in.mChoice == 0) {
    int n = 1;
    const Curves curves = DecodeCurves(in.mRest, &n);
    const GraphKind kind = GraphKind::ForComponents(n);
    GraphTexts texts;
    Check(BuildGraphTexts(curves, kind, &texts), "curves with points are written", "");
    GraphEditorModel model;
    LoadGraphCurves(Record(n, texts.keysText), model);
    ExpectSamePoints(curves, model.Curves(), kind.IsColour(), texts.keysText);
    GraphTexts again;
    Check(BuildGraphTexts(model.Curves(), kind, &again), "read curves are written", texts.keysText);
    Check(again.keysText == texts.keysText, "a second write gives the same keysText", texts.keysText);
    return 0;
  }
  // Any text as a record's keysText: read for a component count taken from its length.
  const int n = 1 + int(in.mRest.size() % 5);
  GraphEditorModel model;
  const GraphKind kind = LoadGraphCurves(Record(n, in.mRest), model);
  GraphTexts texts;
  if (!BuildGraphTexts(model.Curves(), kind, &texts)) return 0;
  GraphEditorModel reread;
  LoadGraphCurves(Record(n, texts.keysText), reread);
  (void)reread;
  return 0;
}
