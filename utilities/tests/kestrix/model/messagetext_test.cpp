// Message texts fitted to a screen: short texts stay as they are, long lines wrap at a
// space or after a folder separator, a word with neither is broken, characters are never
// split, and too many lines end with an ellipsis.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "messagetext.h"

namespace {

std::vector<std::string> ShownLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Characters of a UTF-8 line.
size_t CharacterCount(const std::string& line) {
  size_t count = 0;
  for (unsigned char c : line) count += (c & 0xC0) != 0x80;
  return count;
}

TEST(MessageText, ShortTextsAndTheirLineBreaksStayAsTheyAre) {
  for (const std::string& text : std::vector<std::string>{"", "No more matches.", "Invalid game folder set.\n\nPlease select a game folder.",
                                 "trailing break\n", std::string(kMessageLineChars, 'x')})
    EXPECT_EQ(FitMessageText(text), text) << text;
}

TEST(MessageText, LongLinesAreWrappedWhereTheyCanBreak) {
  const std::string label(300, 'L');
  struct Case {
    std::string text;
    std::vector<std::string> lines;
  } cases[] = {
      // At the last space that fits; the space itself goes.
      {std::string(60, 'a') + " " + std::string(20, 'b') + " c",
       {std::string(60, 'a'), std::string(20, 'b') + " c"}},
      // After the last folder separator when the line has no space.
      {"/home/user/" + std::string(50, 'd') + "/" + std::string(30, 'e') + ".lua",
       {"/home/user/" + std::string(50, 'd') + "/", std::string(30, 'e') + ".lua"}},
      // A word with neither is broken at the line's length.
      {"The label \"" + label + "\" is used.",
       {"The label", "\"" + label.substr(0, 69), label.substr(69, 70), label.substr(139, 70), label.substr(209, 70),
        label.substr(279) + "\" is used."}},
      // Each line of the text on its own.
      {"short\n" + std::string(75, 'f'), {"short", std::string(70, 'f'), std::string(5, 'f')}},
  };
  for (const Case& c : cases) EXPECT_EQ(ShownLines(FitMessageText(c.text)), c.lines) << c.text;
}

TEST(MessageText, EveryLineFitsAndNoCharacterIsSplit) {
  // Two- and three-byte characters, without a space.
  std::string text;
  for (int i = 0; i < 100; ++i) text += i % 2 ? "\xC3\xA9" : "\xE2\x82\xAC";
  const std::string fitted = FitMessageText(text);
  const std::vector<std::string> lines = ShownLines(fitted);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(CharacterCount(lines[0]), kMessageLineChars);
  EXPECT_EQ(CharacterCount(lines[1]), 100 - kMessageLineChars);
  EXPECT_EQ(lines[0] + lines[1], text) << "every byte kept, in order";
}

TEST(MessageText, TooManyLinesEndWithAnEllipsis) {
  std::string text;
  for (int i = 0; i < 100; ++i) text += "line " + std::to_string(i) + "\n";
  const std::vector<std::string> lines = ShownLines(FitMessageText(text));
  ASSERT_EQ(lines.size(), kMessageLines);
  EXPECT_EQ(lines[kMessageLines - 2], "line " + std::to_string(kMessageLines - 2));
  EXPECT_EQ(lines.back(), "\u2026");
  // Lines made by wrapping count too: a script error of 8 KB on one line.
  const std::vector<std::string> wrapped = ShownLines(FitMessageText(std::string(8192, 'z')));
  EXPECT_EQ(wrapped.size(), kMessageLines);
  EXPECT_EQ(wrapped.back(), "\u2026");
}

}  // namespace
