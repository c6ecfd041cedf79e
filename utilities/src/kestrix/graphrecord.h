// The texts behind one "Edit Graph" button and the curves the graph editor opens with.
#pragma once

#include <string>
#include <vector>

class GraphEditorModel;

// label, then the bounds and the key rows flattened to comma-separated text:
// minText/maxText "%.2f" components joined by ","; keysText the row count, then per
// row its time and its n components (empty when the row lacks one), each ended by ",".
struct GraphControlRecord {
  std::string label;
  std::string minText;
  std::string maxText;
  std::string keysText;
  int occurrence = 0;  // which call with this label is the button's (TCallRef)
};

// Fields of a comma-separated text. An empty field between two commas counts; the empty
// rest after a final comma does not. A field past the end reads as empty.
class GraphFieldReader {
 public:
  explicit GraphFieldReader(const std::string& text);
  size_t Count() const { return mFields.size(); }
  bool HasMore() const { return mNext < mFields.size(); }
  // The next field ("" past the end).
  std::string Next();
  double NextNumber();
  int NextInt();

 private:
  std::vector<std::string> mFields;
  size_t mNext = 0;
};

// The kind of a graph: its component count and the text around each value.
struct GraphKind {
  int components = 1;
  std::string prefix, suffix;
  bool IsColour() const { return components == 4; }
  static GraphKind ForComponents(int n);
};

// The line colour of channel curve k.
struct GraphColour;
GraphColour GraphChannelColour(int k);

// Fills a fresh editor model with the record's curves (one per component, or one colour
// curve), its value range and its time span; returns the kind. A row count larger than
// the rows present reads only the rows present.
GraphKind LoadGraphCurves(const GraphControlRecord& record, GraphEditorModel& model);
