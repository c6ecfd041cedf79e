// Message texts fitted to a screen: short texts stay as they are, long lines wrap at a
// space or after a folder separator, a word with neither is broken, characters are never
// split, and too many lines end with an ellipsis.
#include <gtest/gtest.h>

#include <cctype>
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

// A box that wraps its text again wherever a line is wider than it (as the toolkit's
// message box does at its own width) would leave the end of a line alone on a line of its
// own. Measured as the box measures, every line given it fits, so it wraps none again.
TEST(MessageText, LinesMeasuredAsTheBoxMeasuresThemAreNeverWrappedAgain) {
  // Capitals and W are twice as wide as other characters; the box takes 60 of the narrow.
  const auto width = [](const std::string& piece) {
    size_t units = 0;
    for (unsigned char c : piece) units += (c & 0xC0) == 0x80 ? 0 : (std::isupper(c) || c == 'w') ? 2 : 1;
    return units;
  };
  const size_t box = 60;
  const auto fits = [&](const std::string& piece) { return width(piece) <= box - 5; };
  // The box's own wrapping of one line: at the last space that fits.
  const auto wrappedByTheBox = [&](const std::string& line) {
    std::vector<std::string> lines;
    std::string rest = line;
    while (width(rest) > box) {
      size_t cut = rest.size();
      while (cut > 0 && (rest[cut - 1] != ' ' || width(rest.substr(0, cut - 1)) > box)) --cut;
      if (cut == 0) break;
      lines.push_back(rest.substr(0, cut - 1));
      rest = rest.substr(cut);
    }
    lines.push_back(rest);
    return lines;
  };
  const std::string path = "/tmp/kestrix_gui_abc123/fx/nh.lua";
  const struct {
    std::string text;
    std::vector<std::string> lines;  // empty: only that none is wrapped again
  } cases[] = {
      {"The file [" + path + "] was changed by another program since it was loaded or saved here.\n\n"
       "Overwrite it with the text in the editor?",
       {"The file [" + path + "] was", "changed by another program since it was loaded or", "saved here.", "",
        "Overwrite it with the text in the editor?"}},
      {"WWWWWWWWWW WWWWWWWWWW WWWWWWWWWW WWWWWWWWWW WWWWWWWWWW\nshort", {}},
      {"New System writes these files, which exist already:\n[" + path + "]\n[" + path +
           "]\n\nReplace them all? Every Layer Of That File Then Shows The New Effect.",
       {}},
      {std::string(200, 'Q') + "\n" + std::string(100, 'q'), {}},
  };
  for (const auto& c : cases) {
    const std::vector<std::string> lines = ShownLines(FitMessageText(c.text, fits));
    if (!c.lines.empty()) {
      EXPECT_EQ(lines, c.lines) << c.text;
    }
    for (const std::string& line : lines) {
      EXPECT_TRUE(fits(line)) << line;
      EXPECT_EQ(wrappedByTheBox(line), std::vector<std::string>{line}) << c.text;
      EXPECT_LE(CharacterCount(line), kMessageLineChars);
    }
  }
}

}  // namespace
