// Reading the game command line's option values.
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "win/shell/commandline.h"
#include "win/shell/settings.h"

namespace {

// Zero stands for both a missing option and a value that can't be used. Reading "ff --multiple"
// stops at the space and gives 0xFF, while 17 hex digits are 65 bits and give 0.
TEST(CommandLineTest, WindowHandleIsHexUpToTheFirstOtherCharacter) {
  struct {
    const char* line;
    uintptr_t handle;
  } cases[] = {
      {"-wnd=1A2B", 0x1A2B},
      {"game -wnd=ff --multiple", 0xFF},
      {"-wnd=", 0},             // the value at the very end
      {"-wnd=0", 0},
      {"-wnd=xyz", 0},
      {"no option", 0},
      {"-wnd=10000000000000000", 0},  // longer than a handle: no window
  };
  for (const auto& c : cases) EXPECT_EQ(ParseWindowOption(c.line), c.handle) << c.line;
}

// The result tells whether the option was there, not whether it had a value: "-wd=" is found with
// an empty folder. Without a closing quote the value runs to the end of the line.
TEST(CommandLineTest, WorkingFolderIsQuotedOrEndsAtASpace) {
  struct {
    const char* line;
    bool found;
    const char* folder;
  } cases[] = {
      {"-wd=\"/tmp/a folder\" --multiple", true, "/tmp/a folder"},
      {"-wd=/tmp/plain --multiple", true, "/tmp/plain"},
      {"-wd=/tmp/end", true, "/tmp/end"},
      {"-wd=", true, ""},                           // nothing after it
      {"-wd=\"", true, ""},                         // a lone quote at the end
      {"x -wd=\"/tmp/unterminated folder", true, "/tmp/unterminated folder"},
      {"none", false, ""},
  };
  for (const auto& c : cases) {
    // A new string per row, so that a row without the option compares with an empty one.
    TStr folder;
    EXPECT_EQ(ParseWorkingFolderOption(c.line, &folder), c.found) << c.line;
    EXPECT_EQ(folder, TStr(c.folder)) << c.line;
  }
}

TEST(CommandLineTest, CheatCodeIsTheWordAfterTheOptionAndOneSeparator) {
  struct {
    const char* line;
    bool found;
    const char* code;
  } cases[] = {
      {"--cheat XYZ --multiple", true, "XYZ"},
      {"--cheat=ABC", true, "ABC"},
      {"--cheat", true, ""},  // the option at the very end
      {"--cheat ", true, ""},
      {"nothing", false, ""},
  };
  for (const auto& c : cases) {
    TStr code;
    EXPECT_EQ(ParseCheatOption(c.line, &code), c.found) << c.line;
    EXPECT_EQ(code, TStr(c.code)) << c.line;
  }
}

// Both "&" and a space separate pairs, and a word without "=" adds nothing. A space directly after
// "options=" leaves no pairs at all.
TEST(CommandLineTest, OptionSettingsAreKeyValuePairs) {
  struct {
    const char* line;
    std::vector<std::pair<const char*, const char*>> settings;
  } cases[] = {
      {"options=a=1&b=2", {{"a", "1"}, {"b", "2"}}},
      {"options=a=1 c=3", {{"a", "1"}, {"c", "3"}}},
      {"options=a=1&b=2 --multiple", {{"a", "1"}, {"b", "2"}}},
      {"options=a=", {{"a", ""}}},
      {"options=noequals", {}},
      {"options= a=1", {}},
      {"options=", {}},
  };
  for (const auto& c : cases) {
    // The settings are global, so pairs left from the row before would spoil the size check.
    gSettings.clear();
    ApplyOptionSettings(c.line);
    std::map<TStr, TStr> expected;
    for (const auto& [key, value] : c.settings) expected[key] = value;
    // The size catches keys nobody expected; the loop below catches missing or wrong ones, with
    // "<absent>" telling a missing key from an empty value.
    EXPECT_EQ(gSettings.size(), expected.size()) << c.line;
    for (const auto& [key, value] : expected) EXPECT_EQ(GetSetting(key, "<absent>"), value) << c.line << " " << key;
  }
  gSettings.clear();
}

}  // namespace
