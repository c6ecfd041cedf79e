// UTF-8/UTF-16 conversion, full paths, data folders and folder listing.
#include <algorithm>
#include <sys/stat.h>
#include <thread>

#include "filetestutil.h"
#include "core/files/folders.h"
#include "core/files/tdiriterator.h"
#include "core/files/utf16.h"

namespace {

TEST(Utf16Test, TheConversionBufferGrowsIsReusedAndIsReleasedByAnEmptyText) {
  const char16_t* w = Utf8ToUtf16("abc");
  EXPECT_EQ(std::u16string(w), u"abc");
  EXPECT_GE(Utf16BufferCapacity(), 7);
  i32 capacity = Utf16BufferCapacity();
  // Both calls write into one buffer, so the text at w has changed by now and just its address is
  // compared.
  EXPECT_EQ(Utf8ToUtf16("x"), w) << "a shorter text reuses the buffer";
  EXPECT_EQ(Utf16BufferCapacity(), capacity);
  EXPECT_EQ(std::u16string(Utf8ToUtf16("")), u"");
  EXPECT_EQ(Utf16BufferCapacity(), 0);
}

TEST(Utf16Test, ConversionsRoundTripOutsideTheBasicPlane) {
  const char* text = "a\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80";  // a, e-acute, euro, emoji
  // Copied out, since a later conversion on this thread may write over the buffer. The four
  // characters take 1, 2, 3 and 4 bytes in UTF-8 and five units here, the emoji being a surrogate
  // pair.
  std::u16string wide = Utf8ToUtf16(text);
  EXPECT_EQ(wide, u"a\u00e9\u20ac\U0001F600");
  EXPECT_STREQ(Utf16ToUtf8(wide.c_str()).CStr(), text);
  EXPECT_TRUE(Utf16ToUtf8(u"").IsEmpty());
  EXPECT_TRUE(Utf16ToUtf8(nullptr).IsEmpty());
}

TEST(Utf16Test, InvalidInputBecomesTheReplacementCharacter) {
  // In order: a byte that can begin no sequence, a lead byte cut off by the end, an overlong slash
  // (one replacement for each of its two bytes), and an encoded surrogate (one replacement for all
  // three).
  struct {
    const char* mUtf8;
    std::u16string mWide;
  } cases[] = {{"\xff", u"\uFFFD"}, {"a\xc3", u"a\uFFFD"}, {"\xc0\xaf", u"\uFFFD\uFFFD"},
               {"\xed\xa0\x80", u"\uFFFD"}};
  for (const auto& c : cases) EXPECT_EQ(std::u16string(Utf8ToUtf16(c.mUtf8)), c.mWide) << c.mUtf8;
  // A high surrogate with no low one after it is replaced, and the x that follows must survive.
  const char16_t lone[] = {0xD800, u'x', 0};
  EXPECT_STREQ(Utf16ToUtf8(lone).CStr(), "\xef\xbf\xbdx");
}

TEST(Utf16Test, EachThreadHasItsOwnBuffer) {
  const char16_t* mine = Utf8ToUtf16("main thread");
  std::thread other([] { Utf8ToUtf16("another thread's much longer text"); });
  // Joined first, so the longer conversion has certainly happened before mine is looked at; a
  // shared buffer would show the other text or have moved.
  other.join();
  EXPECT_EQ(std::u16string(mine), u"main thread");
}

// Relative names resolve against the working folder, which SetUp made mRoot. In "./a//b/../c" the
// dot and the doubled slash vanish and b cancels with "..", leaving a/c; a trailing slash is kept,
// and ".." at the root stays there.
TEST_F(TFileTest, FullPathsAreAbsoluteAndNormalised) {
  struct {
    const char* mIn;
    std::string mOut;
  } cases[] = {{"a/b.txt", mRoot + "/a/b.txt"},  {"./a//b/../c", mRoot + "/a/c"},
               {"/x/./y/", "/x/y/"},             {"/../..", "/"},
               {"", ""}};
  for (const auto& c : cases) EXPECT_STREQ(GetFullPath(c.mIn).CStr(), c.mOut.c_str()) << c.mIn;
  EXPECT_TRUE(GetFullPath(("/" + std::string(5000, 'a')).c_str()).IsEmpty());
}

TEST_F(TFileTest, PublisherDataFoldersFollowXdgAndTheSetting) {
  char out[512];
  ASSERT_EQ(GetPublisherDataFolder(false, "Game", out, sizeof out), 0);
  EXPECT_EQ(std::string(out), Path("home/data/Tolvarine/Game/"));
  EXPECT_TRUE(PathExists(Path("home/data/Tolvarine/Game")));
  gSettings["publisher"] = "Maker";
  // The flag selects the all-users base, which SetUp put in XDG_DATA_DIRS, and the setting
  // replaces the default publisher name in the path.
  ASSERT_EQ(GetPublisherDataFolder(true, "Game", out, sizeof out), 0);
  EXPECT_EQ(std::string(out), Path("shared/Maker/Game/"));
  EXPECT_EQ(GetPublisherDataFolder(false, nullptr, out, sizeof out), -1);
  EXPECT_EQ(GetPublisherDataFolder(false, "Game", nullptr, 10), -1);
}

TEST_F(TFileTest, PublisherDataFolderWithASmallBufferReturnsTheSizeNeededAndCreatesNothing) {
  std::string expected = Path("home/data/Tolvarine/Small/");
  std::vector<char> out(expected.size() + 1, '#');
  // The size passed holds the text but not its terminator, so the call reports the length plus one
  // and must leave the disk alone.
  EXPECT_EQ(GetPublisherDataFolder(false, "Small", out.data(), (i32)expected.size()), (i32)expected.size() + 1);
  EXPECT_FALSE(PathExists(Path("home/data/Tolvarine/Small")));
  EXPECT_EQ(GetPublisherDataFolder(false, "Small", out.data(), (i32)out.size()), 0);
  EXPECT_EQ(std::string(out.data()), expected);
}

TEST_F(TFileTest, AnAllUsersFolderThatCannotBeHadCountsAsMissing) {
  WriteBytes(Path("plain.txt"), "not a folder");
  // The first entry lies beneath a plain file, where no folder can be made even by root. The
  // expected -1 also shows that the second entry is not tried instead.
  setenv("XDG_DATA_DIRS", (Path("plain.txt") + "/share:/usr/share").c_str(), 1);
  char out[512];
  EXPECT_EQ(GetPublisherDataFolder(true, "Game", out, sizeof out), -1);
  unsetenv("HOME");
  unsetenv("XDG_DATA_HOME");
  EXPECT_EQ(GetPublisherDataFolder(false, "Game", out, sizeof out), -1);
}

TEST_F(TFileTest, TheDesktopFolderComesFromXdgAndIsCreated) {
  char out[512];
  ASSERT_EQ(GetDesktopFolder(out, sizeof out), 0);
  EXPECT_EQ(std::string(out), Path("home/Desktop"));
  EXPECT_TRUE(PathExists(Path("home/Desktop")));
  // Without the variable the answer comes from user-dirs.dirs in XDG_CONFIG_HOME, with $HOME in it
  // expanded to the test's home.
  unsetenv("XDG_DESKTOP_DIR");
  mkdir(Path("home/config").c_str(), 0777);
  WriteBytes(Path("home/config/user-dirs.dirs"), "# comment\nXDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n");
  ASSERT_EQ(GetDesktopFolder(out, sizeof out), 0);
  EXPECT_EQ(std::string(out), Path("home/Schreibtisch"));
  char tiny[4];
  EXPECT_EQ(GetDesktopFolder(tiny, sizeof tiny), (i32)Path("home/Schreibtisch").size() + 1);
  EXPECT_EQ(GetDesktopFolder(nullptr, 10), -1);
}

std::vector<std::string> List(const char* folder, bool withFolders) {
  std::vector<std::string> names;
  TDirIterator it(folder);
  TStr name;
  bool isDir = false;
  // A null flag pointer asks the iterator to leave folders out; isDir then stays false and no name
  // gets a slash.
  while (it.Next(&name, withFolders ? &isDir : nullptr))
    names.push_back(std::string(name.CStr()) + (isDir ? "/" : ""));
  std::sort(names.begin(), names.end());
  return names;
}

TEST_F(TFileTest, TheDirectoryIteratorListsEntriesWithoutDotsWhateverTheTrailingSeparator) {
  mkdir(Path("d").c_str(), 0777);
  mkdir(Path("d/sub").c_str(), 0777);
  WriteBytes(Path("d/a.txt"), "a");
  WriteBytes(Path("d/b.txt"), "b");
  std::vector<std::string> all = {"a.txt", "b.txt", "sub/"};
  // A trailing backslash must work as a separator too.
  for (std::string folder : {Path("d"), Path("d/"), Path("d") + "\\"}) {
    EXPECT_EQ(List(folder.c_str(), true), all) << folder;
    EXPECT_EQ(List(folder.c_str(), false), (std::vector<std::string>{"a.txt", "b.txt"})) << folder;
  }
  // A missing or null folder lists as empty, just like a real folder with nothing in it.
  EXPECT_TRUE(List(Path("missing").c_str(), true).empty());
  EXPECT_TRUE(List(nullptr, true).empty());
  mkdir(Path("empty").c_str(), 0777);
  EXPECT_TRUE(List(Path("empty").c_str(), true).empty());
}

}  // namespace
