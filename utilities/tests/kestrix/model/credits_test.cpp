// The about box's licence list: the libraries the engine links or carries (its cipher and
// script runtime), each with the version it reports, laid out in dashed sections under one
// heading.
#include <gtest/gtest.h>

#include "credits.h"

namespace {

TEST(Credits, EveryLinkedLibraryHasAVersionedHeadingAndANotice) {
  const std::vector<TCreditSection> sections = EngineCredits();
  for (const char* library : {"JPEG", "Blowfish", "libpng", "zlib", "OpenJPEG", "Ogg Vorbis", "Lua", "SDL"}) {
    bool found = false;
    for (const TCreditSection& section : sections)
      if (section.library.rfind(library, 0) == 0) {
        found = true;
        EXPECT_NE(section.library.find_first_of("0123456789"), std::string::npos) << section.library;
        EXPECT_FALSE(section.notice.empty()) << section.library;
      }
    EXPECT_TRUE(found) << library;
  }
}

TEST(Credits, LinesAreTheHeadingThenDashedSections) {
  const std::vector<std::string> lines = CreditLines({{"A 1", {"n1", "n2"}}, {"B 2", {"m"}}});
  ASSERT_EQ(lines.size(), 1u + 5u + 4u);
  EXPECT_EQ(lines[0], "Additional Licensing Information:");
  EXPECT_EQ(lines[1], std::string(60, '-'));
  EXPECT_EQ(lines[2], "A 1");
  EXPECT_EQ(lines[3], std::string(60, '-'));
  EXPECT_EQ(lines[4], "n1");
  EXPECT_EQ(lines[7], "B 2");
  EXPECT_EQ(lines[9], "m");
}

}  // namespace
