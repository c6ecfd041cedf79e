// The gap text against a plain string: the same edits, anywhere and in any order, leave
// the same bytes, and positions past the end are clamped.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "gaptext.h"

namespace {

struct TEdit {
  size_t position, erase;
  std::string insert;
};

std::string Apply(std::string text, const std::vector<TEdit>& edits) {
  for (const TEdit& edit : edits) {
    const size_t at = std::min(edit.position, text.size());
    text.erase(at, std::min(edit.erase, text.size() - at));
    text.insert(at, edit.insert);
  }
  return text;
}

TEST(GapTextTest, EditsLeaveWhatAPlainStringWould) {
  const std::string big(300, 'q');
  const struct {
    std::string start;
    std::vector<TEdit> edits;
  } cases[] = {
      {"", {{0, 0, "abc"}, {3, 0, "d"}, {0, 0, "z"}}},
      {"hello world", {{5, 6, ""}, {0, 1, "J"}, {99, 0, "!"}}},       // past the end: appended
      {"abcdef", {{2, 99, ""}, {1, 0, "XY"}, {0, 0, ""}}},            // an erase past the end stops there
      {"0123456789", {{9, 1, ""}, {8, 1, ""}, {7, 1, ""}, {1, 0, "a"}, {2, 0, "b"}}},  // backwards, then forwards
      {big, {{150, 0, big}, {10, 0, "x"}, {590, 5, "yy"}, {300, 300, ""}}},  // the gap grows, and moves both ways
  };
  for (const auto& c : cases) {
    TGapText text(c.start);
    for (const TEdit& edit : c.edits) {
      text.Erase(edit.position, edit.erase);
      text.Insert(std::min(edit.position, text.size()), edit.insert);
    }
    const std::string expected = Apply(c.start, c.edits);
    EXPECT_EQ(text.Text(), expected) << c.start.substr(0, 20);
    EXPECT_EQ(text.size(), expected.size());
    EXPECT_EQ(text.Range(2, 5), expected.substr(std::min<size_t>(2, expected.size()), 5));
    EXPECT_EQ(text.Range(expected.size() + 3, 2), "");
    EXPECT_EQ(text.Take(), expected);
    EXPECT_EQ(text.size(), 0u) << "taken";
  }
}

}  // namespace
