// The piece text against a plain string: the same edits, anywhere and in any order, leave
// the same bytes; positions past the end are clamped; and the bytes it copies are the
// inserted ones and the one text it builds, however far apart the edits fall.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "piecetext.h"

namespace {

struct TPieceEdit {
  size_t position, erase;
  std::string insert;
};

std::string ApplyToString(std::string text, const std::vector<TPieceEdit>& edits) {
  for (const TPieceEdit& edit : edits) {
    const size_t at = std::min(edit.position, text.size());
    text.erase(at, std::min(edit.erase, text.size() - at));
    text.insert(at, edit.insert);
  }
  return text;
}

void EditPieces(TPieceText& text, const std::vector<TPieceEdit>& edits) {
  for (const TPieceEdit& edit : edits) {
    text.Erase(edit.position, edit.erase);
    text.Insert(std::min(edit.position, text.size()), edit.insert);
  }
}

TEST(PieceTextTest, EditsLeaveWhatAPlainStringWould) {
  const std::string big(300, 'q');
  // Many edits in turn at both ends and in the middle: a deep tree of pieces.
  std::vector<TPieceEdit> spread;
  for (size_t i = 0; i < 2000; ++i) spread.push_back({i % 3 == 0 ? 0 : i % 3 == 1 ? 1u << 30 : 150 + i % 7, i % 5 == 0 ? 2u : 0u, std::string(1, char('a' + i % 26))});
  // Keys at more places in turn than gather apart, some typed inside what was typed.
  std::vector<TPieceEdit> places;
  for (size_t i = 0; i < 600; ++i) places.push_back({(i % 6) * 50 + i / 6 - (i % 11 == 0 ? 1 : 0), 0, std::string(1 + i % 2, char('A' + i % 26))});
  const struct {
    std::string start;
    std::vector<TPieceEdit> edits;
  } cases[] = {
      {"", {{0, 0, "abc"}, {3, 0, "d"}, {0, 0, "z"}}},
      {"hello world", {{5, 6, ""}, {0, 1, "J"}, {99, 0, "!"}}},       // past the end: appended
      {"abcdef", {{2, 99, ""}, {1, 0, "XY"}, {0, 0, ""}}},            // an erase past the end stops there
      {"0123456789", {{9, 1, ""}, {8, 1, ""}, {7, 1, ""}, {1, 0, "a"}, {2, 0, "b"}}},  // backwards, then forwards
      {big, {{150, 0, big}, {10, 0, "x"}, {590, 5, "yy"}, {300, 300, ""}}},  // pieces cut, and erased across
      {"abc", {{0, 3, ""}, {0, 0, "new"}}},                                 // all of it erased
      // Erased in turn at both ends of pieces, from their ends and their starts.
      {"0123456789", {{8, 1, ""}, {2, 1, ""}, {6, 1, ""}, {1, 1, ""}, {2, 1, ""}, {2, 1, ""}, {0, 1, ""}, {2, 1, ""}}},
      {"0123456789", {{5, 0, "ab"}, {6, 1, ""}, {5, 1, ""}, {4, 2, ""}, {0, 2, ""}, {0, 1, ""}}},  // inside what was typed
      {big, spread},
      {big, places},
  };
  for (const auto& c : cases) {
    TPieceText text(c.start);
    EditPieces(text, c.edits);
    const std::string expected = ApplyToString(c.start, c.edits);
    EXPECT_EQ(text.size(), expected.size());
    EXPECT_EQ(text.Take(), expected) << c.start.substr(0, 20);
    EXPECT_EQ(text.size(), 0u) << "taken";
  }
}

TEST(PieceTextTest, ReferStartsAgainFromATextItDoesNotCopy) {
  const std::string script = "local a = 1\n";
  TPieceText text("old text");
  text.Insert(0, "xx");
  text.Refer(script);
  EXPECT_EQ(text.size(), script.size());
  text.Insert(script.size(), "--");
  EXPECT_EQ(text.Take(), script + "--");
  EXPECT_EQ(script, "local a = 1\n") << "the base stays as it was";
}

TEST(PieceTextTest, CopiesTheInsertedBytesAndTheBuiltTextWhereverTheEditsFall) {
  const std::string script(1 << 20, '-');
  const struct {
    const char* what;
    size_t keys;
    bool distant;
    size_t copied;  // besides the keys: the bytes of the script that move
  } cases[] = {{"no edit", 0, false, 0},
               {"keys at one place", 4000, false, script.size()},
               {"keys at both ends in turn", 4000, true, script.size()},
               {"keys at the end", 4000, true, 0}};
  for (const auto& c : cases) {
    std::string base = script;
    base.reserve(script.size() + c.keys);
    const char* memory = base.data();
    TPieceText text{std::move(base)};
    for (size_t i = 0; i < c.keys; ++i) {
      const size_t at = c.distant && (i % 2 || c.copied == 0) ? text.size() : i / 2;
      text.Insert(at, "k");
      if (i % 4 == 3) text.Erase(at, 1);
    }
    const size_t size = text.size(), keys = size - script.size();
    const std::string taken = text.Take();
    EXPECT_EQ(taken.size(), size) << c.what;
    // Built in the base's own memory, already written, not in a fresh block.
    EXPECT_EQ(taken.data(), memory) << c.what;
    // The kept keys are written twice (the added bytes and the text), the base's bytes
    // only when they move; an untouched owned text moves out without a copy.
    const size_t keysWritten = c.keys == 0 ? 0 : c.keys + keys;
    EXPECT_LE(text.CopiedBytes(), keysWritten + c.copied) << c.what;
    EXPECT_GE(text.CopiedBytes(), keysWritten + c.copied - std::min(c.copied, c.keys)) << c.what;
  }
}

TEST(PieceTextTest, KeysTypedAndUndoneAtTwoPlacesInTurnMakeFewPieces) {
  // As a replay edits: each row erases what it replaces, here nothing, then inserts.
  const std::string script(1 << 16, '-');
  const size_t keys = 20000;
  TPieceText typed{script};
  for (size_t i = 0; i < keys; ++i) {
    const size_t at = i % 2 ? typed.size() : 2 + i / 2;
    typed.Erase(at, 0);
    typed.Insert(at, "k");
  }
  EXPECT_LE(typed.PiecesMade(), 8u) << "a key of every row became a piece";
  const std::string text = typed.Take();
  // The same keys undone, the last first: each erases the end of a piece.
  TPieceText undone{text};
  for (size_t i = keys; i-- > 0;) undone.Erase(i % 2 ? undone.size() - 1 : 2 + i / 2, 1);
  EXPECT_LE(undone.PiecesMade(), 8u) << "an erased key cut a piece";
  EXPECT_EQ(undone.Take(), script);
}

}  // namespace
