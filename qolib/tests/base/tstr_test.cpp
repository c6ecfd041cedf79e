// TStr, the UTF-8 helpers and the collation hook.
#include "core/base/tstr.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/base/tstr_test_config.h"
#include "testfolder.h"

namespace {

// Every test starts and ends without a collation library (the test program's folder has
// none; QO_TEST_LOCALE_DIR holds the test library).
class TStrTest : public ::testing::Test {
 protected:
  // With no library to find, Compare falls back to byte order. Setting the folder also discards
  // the previous lookup, so one test's library does not reach the next.
  void SetUp() override { TStrSetCollationFolderForTest("/nonexistent-qo-folder"); }
  // Null restores the default lookup in the executable's folder.
  void TearDown() override { TStrSetCollationFolderForTest(nullptr); }
};

// --- construction, sharing, capacity ---

TEST_F(TStrTest, DefaultIsNullHandleAndEmpty) {
  TStr s;
  EXPECT_TRUE(s.IsNull());
  EXPECT_EQ(s.Length(), 0);
  // A null handle owns no buffer, yet CStr must still return a readable empty string and not a
  // null pointer.
  EXPECT_STREQ(s.CStr(), "");
  EXPECT_TRUE(s.IsEmpty());
  EXPECT_EQ(s.Capacity(), 0);
}

TEST_F(TStrTest, NullCharPointerGivesEmpty16ByteBuffer) {
  TStr s(static_cast<const char*>(nullptr));
  // IsNull describes storage, not text: this string has a buffer, a default one has none, and both
  // compare as equal.
  EXPECT_FALSE(s.IsNull());
  EXPECT_EQ(s.Capacity(), 16);
  EXPECT_EQ(s.Length(), 0);
  EXPECT_TRUE(s == TStr());
  EXPECT_TRUE(TStr() == s);
  EXPECT_TRUE(s == TStr(""));
  EXPECT_EQ(s.Compare(TStr()), 0);
}

TEST_F(TStrTest, CapacityRules) {
  EXPECT_EQ(TStr("hello").Capacity(), 6);                        // strlen + 1
  EXPECT_EQ(TStr("abc", 3).Capacity(), 16);                      // max(n + 1, 16)
  EXPECT_EQ(TStr("0123456789abcdefXYZ", 19).Capacity(), 20);
  // Capacity counts the terminator. Two plus two characters need 5 bytes, which the minimum of 16
  // raises; 19 characters need 20 and stay above it.
  EXPECT_EQ((TStr("ab") + TStr("cd")).Capacity(), 16);
  EXPECT_EQ((TStr("ab") + 'c').Capacity(), 16);
  TStr counted("abcdef", 3);
  // The source goes on after the third character, so the constructor must add its own terminator.
  EXPECT_STREQ(counted.CStr(), "abc");
}

TEST_F(TStrTest, CopiesShareOneRepresentationUntilChanged) {
  struct Case {
    const char* name;
    void (*change)(TStr&);
    const char* expected;
  };
  const Case cases[] = {
      {"Append", [](TStr& s) { s.Append(TStr("!")); }, "Hello!"},
      {"ToLower", [](TStr& s) { s.ToLower(); }, "hello"},
      {"Replace", [](TStr& s) { s.Replace(TStr("l"), TStr("L"), kStrReplaceAll); }, "HeLLo"},
      {"Erase", [](TStr& s) { s.Erase(1, 2); }, "Hlo"},
      {"WriteAt", [](TStr& s) { s.WriteAt(0, "J", 1, false); }, "Jello"},
  };
  for (const Case& c : cases) {
    TStr a("Hello");
    TStr b(a);
    // Copying adds a reference to the same buffer instead of duplicating the text.
    EXPECT_EQ(a.RefCount(), 2) << c.name;
    EXPECT_TRUE(a.SharesWith(b)) << c.name;
    // The change has to detach b first. Writing into the shared buffer would alter a as well, and
    // both counts falling to 1 shows that b gave up its share.
    c.change(b);
    EXPECT_STREQ(a.CStr(), "Hello") << c.name;
    EXPECT_STREQ(b.CStr(), c.expected) << c.name;
    EXPECT_EQ(a.RefCount(), 1) << c.name;
    EXPECT_EQ(b.RefCount(), 1) << c.name;
  }
}

TEST_F(TStrTest, AssignmentSharesAndSelfAssignmentKeepsText) {
  TStr a("abc");
  TStr b;
  b = a;
  EXPECT_EQ(a.RefCount(), 2);
  b = b;
  // A missing release would leave 3 here and a surplus one would leave 1.
  EXPECT_EQ(a.RefCount(), 2);
  a = a.CStr();  // own text: built first, then the old released
  EXPECT_STREQ(a.CStr(), "abc");
  // a now has a buffer of its own, so b is the only holder left on the old one.
  EXPECT_EQ(b.RefCount(), 1);
  TStr c(std::move(a));
  // Moving hands over the buffer and leaves the source as a null handle, a state that can still be
  // queried.
  EXPECT_TRUE(a.IsNull());
  EXPECT_STREQ(c.CStr(), "abc");
}

TEST_F(TStrTest, CharAtOutOfRangeIsZero) {
  TStr s("abc");
  EXPECT_EQ(s.CharAt(0), 'a');
  EXPECT_EQ(s.CharAt(2), 'c');
  // Index 3 is the length of the text; it reads as 0 just like the positions outside the string.
  EXPECT_EQ(s.CharAt(3), 0);
  EXPECT_EQ(s.CharAt(-1), 0);
  EXPECT_EQ(TStr().CharAt(0), 0);
}

TEST_F(TStrTest, NumberConversion) {
  struct Case {
    const char* text;
    i32 i;
    f32 f;
  };
  // Parsing skips leading blanks and stops at the first character that does not fit, so "  -17xyz"
  // gives -17 and "3.75" gives the integer 3. Text without digits gives 0, and integers beyond 32
  // bits clamp to the nearest limit. The lowest value is written as -2147483647 - 1 because
  // 2147483648 does not fit an int literal.
  const Case cases[] = {
      {"42", 42, 42.0f},       {"  -17xyz", -17, -17.0f}, {"", 0, 0.0f},
      {"abc", 0, 0.0f},        {"3.75", 3, 3.75f},        {"99999999999", 2147483647, 99999999999.0f},
      {"-99999999999", -2147483647 - 1, -99999999999.0f},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TStr(c.text).ToInt(), c.i) << c.text;
    EXPECT_FLOAT_EQ(TStr(c.text).ToFloat(), c.f) << c.text;
  }
  EXPECT_EQ(TStr().ToInt(), 0);
  EXPECT_EQ(TStr().ToFloat(), 0.0f);
}

// Selects a locale with a decimal comma for LC_NUMERIC; when the machine has none
// installed, compiles de_DE from the system's locale sources (localedef) into `root`
// and points LOCPATH there.
bool SelectCommaLocale(const std::string& root) {
  if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8")) return true;
  const std::string target = root + "/de_DE.utf8";
  const pid_t child = fork();
  if (child < 0) return false;
  if (child == 0) {
    // execlp returns only on failure, so the line after it runs only when localedef could not be
    // started.
    execlp("localedef", "localedef", "-i", "de_DE", "-f", "UTF-8", target.c_str(), static_cast<char*>(nullptr));
    // _exit, unlike exit, skips the exit handlers and stdio buffers that the child inherited from
    // the test program.
    _exit(127);
  }
  int status = 0;
  // The locale must be completely written before setlocale looks for it. The exit status is not
  // examined; the setlocale result below decides.
  waitpid(child, &status, 0);
  setenv("LOCPATH", root.c_str(), 1);
  return std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
}

TEST_F(TStrTest, NumberTextIgnoresTheProcessLocale) {
  const char* old = std::setlocale(LC_NUMERIC, nullptr);
  // setlocale returns storage that a later call may overwrite, so the name is copied before the
  // locale changes.
  const std::string saved = old ? old : "C";
  const TTestFolder locales("locale");
  if (!SelectCommaLocale(locales.Dir().string())) GTEST_SKIP() << "no locale with a decimal comma";
  char probe[16];
  std::snprintf(probe, sizeof probe, "%.1f", 1.5);
  EXPECT_STREQ(probe, "1,5");  // the locale is really in effect
  // A parser that followed the locale would expect a comma, stop at the dot and return 1.
  EXPECT_FLOAT_EQ(TStr("1.5").ToFloat(), 1.5f);
  EXPECT_STREQ(TStr::Format("%.2f", 2.25).CStr(), "2.25");
  // The locale belongs to the whole process and would otherwise carry over into later tests. Only
  // non-fatal checks stand above, so a mismatch still reaches this line.
  std::setlocale(LC_NUMERIC, saved.c_str());
}

// --- comparison and collation ---

TEST_F(TStrTest, CompareWithoutLibraryIsUnsignedByteOrder) {
  struct Case {
    const char* a;
    const char* b;
    int sign;
  };
  // Bytes compare as unsigned: 0xC3 is 195 and sorts after 'z' (122), whereas as a signed char it
  // would be -61 and sort before it. Upper case precedes lower case, 'B' = 66 against 'a' = 97,
  // and a prefix sorts before the longer text.
  const Case cases[] = {
      {"a", "B", 1},          {"B", "a", -1},     {"abc", "abc", 0}, {"ab", "abc", -1},
      {"\xC3\xA9", "z", 1},   {"z", "\xC3\xA9", -1}, {"", "a", -1},  {"a", "", 1},
  };
  for (const Case& c : cases) {
    const i32 r = TStr(c.a).Compare(TStr(c.b));
    // Reduces the result to -1, 0 or 1, since only its sign is compared here.
    EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.a << " vs " << c.b;
  }
  EXPECT_FALSE(TStrIsCollationLoaded());
}

TEST_F(TStrTest, CompareWithNullHandle) {
  EXPECT_EQ(TStr("x").Compare(TStr()), 1);
  EXPECT_EQ(TStr().Compare(TStr("x")), -1);
  // A null handle orders like empty text: below any other text and equal to itself.
  EXPECT_EQ(TStr().Compare(TStr()), 0);
  EXPECT_TRUE(TStr() < TStr("a"));
  EXPECT_TRUE(TStr("b") >= TStr("a"));
  EXPECT_TRUE(TStr("b") != TStr("a"));
  EXPECT_TRUE(TStr("a") <= TStr("a"));
}

TEST_F(TStrTest, CollationLibraryFromFolderDecidesOrderBySign) {
  TStrSetCollationFolderForTest(QO_TEST_LOCALE_DIR);
  // The test library orders in reverse and returns +-256: low 8 bits would read as equal.
  EXPECT_GT(TStr("a").Compare(TStr("b")), 0);
  EXPECT_LT(TStr("b").Compare(TStr("a")), 0);
  EXPECT_EQ(TStr("same").Compare(TStr("same")), 0);
  // The operators follow the loaded library too, so its reverse order puts "b" before "a".
  EXPECT_TRUE(TStr("b") < TStr("a"));
  EXPECT_TRUE(TStrIsCollationLoaded());
  EXPECT_EQ(std::string(TStrGetCollationPath()), std::string(QO_TEST_LOCALE_DIR) + "/qolocale.so");
  // Collate hands back the library's number unchanged, so callers must test its sign and not
  // narrow it: 256 has a low byte of 0.
  EXPECT_EQ(TStr::Collate("a", "b"), 256);
}

TEST_F(TStrTest, CollationLibraryIsTriedOnce) {
  EXPECT_LT(TStr("a").Compare(TStr("b")), 0);  // tried here: nothing found
  EXPECT_FALSE(TStrIsCollationLoaded());
  EXPECT_LT(TStr("a").Compare(TStr("b")), 0);  // not retried
  EXPECT_FALSE(TStrIsCollationLoaded());
}

TEST_F(TStrTest, DefaultCollationLooksInTheExecutableFolder) {
  TStrSetCollationFolderForTest(nullptr);
  // The result is ignored; the call is made so that the lookup runs and leaves a path to inspect.
  TStr::Collate("a", "b");
  const std::string path = TStrGetCollationPath();
  // Fatal on purpose, because front and substr below need a path that is not empty.
  ASSERT_FALSE(path.empty());
  EXPECT_EQ(path.front(), '/');
  // 12 is the length of "/qolocale.so".
  EXPECT_EQ(path.substr(path.size() - 12), "/qolocale.so");
  EXPECT_FALSE(TStrIsCollationLoaded());  // the test program's folder has none
}

// --- searching ---

TEST_F(TStrTest, FindCases) {
  struct Case {
    const char* text;
    const char* sub;
    i32 flags;
    i32 start;
    i32 expected;
  };
  // A reverse search starts at text length - needle length - start and walks down. For "hello" and
  // "l" with start 2 that is 5 - 1 - 2 = 2, a direct hit; for "he" with start 4 it is -1, so
  // nothing is found. The result is always an index from the front.
  const Case cases[] = {
      {"hello", "l", kStrReverse, 0, 3},
      {"hello", "l", kStrReverse, 2, 2},
      {"hello", "l", 0, 0, 2},
      {"hello", "l", 0, 3, 3},
      {"hello", "lo", 0, 0, 3},
      {"hello", "LL", kStrIgnoreCase, 0, 2},
      {"hello", "LL", 0, 0, -1},
      {"hello", "l", 0, 5, -1},   // start at the length
      {"hello", "l", 0, -1, -1},  // negative start
      {"hello", "hello!", 0, 0, -1},
      {"hello", "he", kStrReverse, 0, 0},
      {"hello", "he", kStrReverse, 4, -1},  // first candidate negative
      {"hello", "", 0, 1, 1},               // empty matches at the first candidate
      {"hello", "", kStrReverse, 1, 4},
      {"hello", "", kStrReverse, 0, -1},    // that candidate holds the terminator
      {"", "a", 0, 0, -1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(TStr(c.text).Find(TStr(c.sub), c.flags, c.start), c.expected)
        << "'" << c.text << "'.Find('" << c.sub << "', " << c.flags << ", " << c.start << ")";
  // Searching a null handle is allowed and finds nothing.
  EXPECT_EQ(TStr().Find(TStr("a")), -1);
}

TEST_F(TStrTest, FindCharCases) {
  struct Case {
    const char* text;
    char c;
    i32 flags;
    i32 start;
    i32 expected;
  };
  // The reverse start counts back from the last character: start 4 in "hello" examines index 5 - 1
  // - 4 = 0 and finds the 'h'. A forward start that is negative or at the length finds nothing.
  const Case cases[] = {
      {"hello", 'L', kStrIgnoreCase, 0, 2},
      {"hello", 'L', 0, 0, -1},
      {"hello", 'l', kStrReverse, 0, 3},
      {"hello", 'l', kStrReverse, 2, 2},
      {"hello", 'h', kStrReverse, 4, 0},
      {"hello", 'o', 0, 4, 4},
      {"hello", 'o', 0, 5, -1},
      {"hello", 'o', 0, -3, -1},
      {"a\\b\\c", '\\', kStrReverse, 0, 3},
  };
  for (const Case& c : cases)
    EXPECT_EQ(TStr(c.text).FindChar(c.c, c.flags, c.start), c.expected)
        << "'" << c.text << "'.FindChar('" << c.c << "', " << c.flags << ", " << c.start << ")";
  EXPECT_EQ(TStr().FindChar('a'), -1);
}

TEST_F(TStrTest, FindFirstOfAndNotOf) {
  TStr s("  key = value");
  EXPECT_EQ(s.FindFirstNotOf(TStr(" ")), 2);
  EXPECT_EQ(s.FindFirstOf(TStr("=")), 6);
  // These two searches report a miss as the length, here 13, and not as -1 like Find, so callers
  // must compare with Length().
  EXPECT_EQ(s.FindFirstOf(TStr("#")), s.Length());
  EXPECT_EQ(s.FindFirstOf(TStr("e"), 3), 3);
  // The search includes its start position: from 3 it hits the 'e' of "key" at once, from 4 it
  // goes on to the last letter at 12.
  EXPECT_EQ(s.FindFirstOf(TStr("e"), 4), 12);
  EXPECT_EQ(s.FindFirstOf(TStr("e"), 100), s.Length());
  EXPECT_EQ(TStr().FindFirstOf(TStr("a")), 0);
  EXPECT_EQ(TStr().FindFirstNotOf(TStr("a")), 0);
}

// --- building ---

TEST_F(TStrTest, SubstrCases) {
  struct Case {
    const char* text;
    i32 start;
    i32 count;
    const char* expected;
  };
  // A negative count means up to the end, while a negative start, or one at or past the length,
  // gives empty text. In the last row start + count would overflow an i32, so the count has to be
  // limited by what remains: 3 - 2 = 1 character.
  const Case cases[] = {
      {"hello", 2, -1, "llo"}, {"abc", 0, 10, "abc"}, {"abc", 5, 1, ""}, {"abc", 1, 0, ""},
      {"abc", 3, 1, ""},       {"abc", -1, 2, ""},    {"abc", 1, -7, "bc"}, {"abc", 1, 1, "b"},
      {"abc", 2, 0x7FFFFFFF, "c"},
  };
  for (const Case& c : cases)
    EXPECT_STREQ(TStr(c.text).Substr(c.start, c.count).CStr(), c.expected)
        << "'" << c.text << "'.Substr(" << c.start << ", " << c.count << ")";
}

TEST_F(TStrTest, Concatenation) {
  EXPECT_STREQ((TStr("ab") + TStr("cd")).CStr(), "abcd");
  EXPECT_STREQ((TStr() + TStr()).CStr(), "");
  EXPECT_STREQ((TStr("ab") + 'c').CStr(), "abc");
  EXPECT_STREQ((TStr("ab") + "cd").CStr(), "abcd");
  EXPECT_STREQ(("x" + TStr("y")).CStr(), "xy");
}

TEST_F(TStrTest, FormatNeverCutsText) {
  // 4095 characters and a terminator fill 4096 bytes exactly, while 4096 characters need one more,
  // so the lengths cover both sides of that border and sizes far beyond it.
  for (int n : {0, 1, 4095, 4096, 5000, 20000}) {
    const std::string big(static_cast<size_t>(n), 'x');
    TStr s = TStr::Format("%s", big.c_str());
    EXPECT_EQ(s.Length(), n) << "length " << n;
    EXPECT_EQ(big, s.CStr()) << "length " << n;
  }
  EXPECT_STREQ(TStr::Format("%d-%s-%g", 7, "a", 0.5).CStr(), "7-a-0.5");
  // Formatted text gets exactly 3 + 1 bytes; the minimum of 16 seen with counted construction does
  // not apply here.
  EXPECT_EQ(TStr::Format("%s", "abc").Capacity(), 4);
  TStr p;
  p.Printf("%03d", 5);
  EXPECT_STREQ(p.CStr(), "005");
}

// --- changing in place ---

TEST_F(TStrTest, AppendGrowsToExactlyNeeded) {
  TStr s("ab");
  s.Append(TStr("cde"));
  EXPECT_STREQ(s.CStr(), "abcde");
  // 5 characters and the terminator: appending leaves no spare room, unlike the doubling done by
  // WriteAt.
  EXPECT_EQ(s.Capacity(), 6);
  s += 'f';
  s += "gh";
  // Takes only the first two characters of the three given.
  s.Append("ijk", 2);
  EXPECT_STREQ(s.CStr(), "abcdefghij");
  TStr n;
  n.Append(TStr("x"));
  EXPECT_STREQ(n.CStr(), "x");
  EXPECT_EQ(n.Capacity(), 2);
  TStr self("abc");
  // The source is the very buffer being outgrown, so it must stay readable until its text has been
  // copied over.
  self.Append(self);
  EXPECT_STREQ(self.CStr(), "abcabc");
}

TEST_F(TStrTest, WriteAtFillsInPiecesAndDoublesCapacity) {
  TStr s;
  // The return value is the position just after the written bytes, here 0 + 3.
  EXPECT_EQ(s.WriteAt(0, "abc", 3, false), 3);
  EXPECT_EQ(s.Capacity(), 4);  // a null handle gets exactly pos + n + 1
  // A position of -1 appends at the current end, so writing starts at 3 and ends at 7. With the
  // terminator that needs 8 bytes, and doubling 4 gives just that.
  EXPECT_EQ(s.WriteAt(-1, "defg", 4, false), 7);
  EXPECT_EQ(s.Capacity(), 8);  // doubled
  EXPECT_EQ(s.WriteAt(7, "hij", 3, true), 10);
  // 7 + 3 + 1 = 11 bytes do not fit in 8, so the capacity doubles to 16.
  EXPECT_EQ(s.Capacity(), 16);
  EXPECT_STREQ(s.CStr(), "abcdefghij");
  // The last argument, true, ends the text right after the written bytes, at 2 + 2 = 4. With false
  // the following text stays, as when "Hello" becomes "Jello".
  s.WriteAt(2, "XY", 2, true);
  EXPECT_STREQ(s.CStr(), "abXY");
}

TEST_F(TStrTest, EraseCases) {
  struct Case {
    const char* text;
    i32 pos;
    i32 count;
    const char* expected;
  };
  // A negative count erases to the end, and a count that is too large is cut to what remains. A
  // position that is negative or not inside the text changes nothing.
  const Case cases[] = {
      {"hello", 1, 2, "hlo"},   {"hello", 2, -1, "he"}, {"hello", 5, 1, "hello"},
      {"hello", 9, 1, "hello"}, {"hello", -1, 2, "hello"}, {"hello", 3, 100, "hel"},  // clamped
      {"hello", 0, 5, ""},
  };
  for (const Case& c : cases) {
    TStr s(c.text);
    s.Erase(c.pos, c.count);
    EXPECT_STREQ(s.CStr(), c.expected) << "'" << c.text << "'.Erase(" << c.pos << ", " << c.count << ")";
  }
  TStr n;
  n.Erase(0, 1);
  EXPECT_TRUE(n.IsEmpty());
}

TEST_F(TStrTest, ReplaceCases) {
  struct Case {
    const char* text;
    const char* find;
    const char* with;
    i32 flags;
    i32 start;
    const char* expected;
  };
  // After a replacement the search continues behind the inserted text; otherwise "a" to "aa" would
  // keep matching its own output and never end. A start of 2 in "abcabc" passes over the match at
  // 1 and replaces only the one at 4. Without kStrReplaceAll a single match changes, the last one
  // when searching in reverse.
  const Case cases[] = {
      {"a\\b\\c", "\\", "/", kStrReplaceAll, 0, "a/b/c"},
      {"a\\b\\c", "\\", "/", 0, 0, "a/b\\c"},
      {"aa", "a", "aa", kStrReplaceAll, 0, "aaaa"},
      {"abcabc", "bc", "", kStrReplaceAll, 0, "aa"},
      {"abcabc", "bc", "X", kStrReplaceAll, 2, "abcaX"},
      {"Hello", "L", "_", kStrIgnoreCase | kStrReplaceAll, 0, "He__o"},
      {"xyz", "q", "w", kStrReplaceAll, 0, "xyz"},
      {"", "a", "b", kStrReplaceAll, 0, ""},
      {"ab", "a", "aa", kStrReplaceAll | kStrReverse, 0, "aab"},
      {"abab", "b", "X", kStrReplaceAll | kStrReverse, 0, "aXaX"},
      {"abab", "b", "X", kStrReverse, 0, "abaX"},
  };
  for (const Case& c : cases) {
    TStr s(c.text);
    s.Replace(TStr(c.find), TStr(c.with), c.flags, c.start);
    EXPECT_STREQ(s.CStr(), c.expected)
        << "'" << c.text << "'.Replace('" << c.find << "', '" << c.with << "', " << c.flags << ")";
  }
}

TEST_F(TStrTest, ReplaceAllWithEmptyNeedleIsANoOp) {
  // An empty needle matches without using up any text, so a replace-all loop could not advance;
  // both empty text and a null handle must leave the string alone.
  for (const char* text : {"", "abc"}) {
    TStr s(text);
    s.Replace(TStr(""), TStr("x"), kStrReplaceAll);
    EXPECT_STREQ(s.CStr(), text) << "'" << text << "'";
    s.Replace(TStr(), TStr("x"), 0);
    EXPECT_STREQ(s.CStr(), text) << "'" << text << "'";
  }
}

TEST_F(TStrTest, ReplaceWithItself) {
  TStr s("ab");
  // The needle is the string being changed, so it must stay intact during the search. The
  // replacement contains "ab" again, which must not be matched a second time.
  s.Replace(s, TStr("x") + s, kStrReplaceAll);
  EXPECT_STREQ(s.CStr(), "xab");
}

TEST_F(TStrTest, ToLowerOnlyAsciiLetters) {
  TStr s("AbC-\xC3\x89");
  s.ToLower();
  // The two bytes are one accented capital in UTF-8. Treating them as single letters could corrupt
  // the sequence, so bytes above 0x7F pass through unchanged.
  EXPECT_STREQ(s.CStr(), "abc-\xC3\x89");
  s.ToUpper();
  EXPECT_STREQ(s.CStr(), "ABC-\xC3\x89");
}

TEST_F(TStrTest, ReserveAndSetCapacityKeepText) {
  TStr s("abc");
  s.Reserve(100);
  EXPECT_EQ(s.Capacity(), 100);
  EXPECT_STREQ(s.CStr(), "abc");
  s.Reserve(10);
  // Reserve only grows: a smaller request keeps the existing buffer.
  EXPECT_EQ(s.Capacity(), 100);
  TStr t;
  t.SetCapacity(4);
  // A request below the minimum is raised to 16.
  EXPECT_EQ(t.Capacity(), 16);
  TStr shared(s);
  shared.Reserve(200);
  EXPECT_STREQ(shared.CStr(), "abc");
  // Growing a shared string gives it a buffer of its own, leaving s untouched.
  EXPECT_FALSE(shared.SharesWith(s));
}

// --- UTF-8 helpers ---

TEST_F(TStrTest, Utf8EncodeCases) {
  struct Case {
    u32 cp;
    std::vector<u8> bytes;
  };
  // 0x7F and 0x7FF are the last values that fit in one and two bytes. For 0x20AC the bits split
  // into 0010, 000010 and 101100, which gives E2, 82, AC. 0xFEFF, 0xFFFE, 0xFFFF and values above
  // 0x10FFFF produce no bytes.
  const Case cases[] = {
      {0x41, {0x41}},
      {0x7F, {0x7F}},
      {0xE9, {0xC3, 0xA9}},
      {0x7FF, {0xDF, 0xBF}},
      {0x20AC, {0xE2, 0x82, 0xAC}},
      {0xD800, {0xED, 0xA0, 0x80}},  // surrogates encode like any other value
      {0xFEFF, {}},
      {0xFFFE, {}},
      {0xFFFF, {}},
      {0x1F600, {0xF0, 0x9F, 0x98, 0x80}},
      {0x10FFFF, {0xF4, 0x8F, 0xBF, 0xBF}},
      {0x110000, {}},
  };
  for (const Case& c : cases) {
    u8 out[4] = {0, 0, 0, 0};
    const i32 n = Utf8Encode(c.cp, out);
    // Only the returned number of bytes is compared, so 0 yields an empty vector for the rejected
    // values.
    EXPECT_EQ(std::vector<u8>(out, out + n), c.bytes) << std::hex << "cp 0x" << c.cp;
    EXPECT_EQ(TStr::FromCodePoint(c.cp).Length(), static_cast<i32>(c.bytes.size())) << std::hex << c.cp;
  }
}

TEST_F(TStrTest, Utf8DecodeCases) {
  struct Case {
    std::vector<u8> bytes;  // a NUL is appended
    u32 cp;
  };
  // 0 stands both for an empty input and for a malformed sequence, so a caller cannot tell them
  // apart by the result. C3 followed by 41 fails because 41 is not a continuation byte.
  const Case cases[] = {
      {{0xE2, 0x82, 0xAC}, 0x20AC},
      {{0xC3, 0x41}, 0},
      {{0x41}, 0x41},
      {{}, 0},
      {{0x80}, 0},                       // stray continuation byte
      {{0xC3, 0xA9}, 0xE9},
      {{0xF0, 0x9F, 0x98, 0x80}, 0x1F600},
      {{0xC0, 0x80}, 0},                 // overlong NUL decodes by the same arithmetic
      {{0xE2, 0x82}, 0},                 // cut short by the terminator
      {{0xF0}, 0},
  };
  for (const Case& c : cases) {
    std::vector<u8> z = c.bytes;
    z.push_back(0);
    EXPECT_EQ(Utf8Decode(z.data()), c.cp) << "bytes " << c.bytes.size();
  }
}

TEST_F(TStrTest, Utf8DecodeStopsAtTheTerminatorOfATruncatedSequence) {
  // A heap block that ends right after the terminator: reading past it would be caught by
  // the address sanitizer.
  for (const std::vector<u8>& bytes : {std::vector<u8>{0xF0, 0x00}, std::vector<u8>{0xE2, 0x82, 0x00},
                                      std::vector<u8>{0xF4, 0x8F, 0x00}}) {
    u8* block = new u8[bytes.size()];
    std::memcpy(block, bytes.data(), bytes.size());
    EXPECT_EQ(Utf8Decode(block), 0u);
    // F0 announces four bytes although the first block holds two. The check has to stop at the
    // terminator, which is no continuation byte, before it trusts the announced length.
    EXPECT_FALSE(Utf8IsValidSequence(block, 0, Utf8SequenceLength(block)));
    delete[] block;
  }
}

TEST_F(TStrTest, Utf8SequenceLengthAndValidity) {
  // A stray continuation byte counts as length 1, so a scan can still step over it, and only the
  // terminator gives 0, which can end a loop.
  const std::pair<u8, i32> lengths[] = {{0x00, 0}, {0x41, 1}, {0x80, 1}, {0xBF, 1}, {0xC0, 2},
                                        {0xDF, 2}, {0xE0, 3}, {0xEF, 3}, {0xF0, 4}, {0xFF, 4}};
  for (auto [lead, n] : lengths) {
    // Only the lead byte counts: the length is reported even though no continuation bytes follow.
    const u8 p[2] = {lead, 0};
    EXPECT_EQ(Utf8SequenceLength(p), n) << std::hex << int(lead);
  }
  const u8 ok[] = {0xE2, 0x82, 0xAC, 0};
  const u8 bad[] = {0xE2, 0x41, 0xAC, 0};
  const u8 high[] = {0x80, 0};
  EXPECT_TRUE(Utf8IsValidSequence(ok, 0, 3));
  EXPECT_FALSE(Utf8IsValidSequence(bad, 0, 3));
  // The reported length of 0x80 is 1, yet it is not a valid sequence, so the length alone does not
  // prove validity.
  EXPECT_FALSE(Utf8IsValidSequence(high, 0, 1));
  // The terminator itself passes as a valid one-byte sequence.
  EXPECT_TRUE(Utf8IsValidSequence(ok + 3, 0, 1));
}

TEST_F(TStrTest, HashMatchesEqualTexts) {
  TStrHash h;
  // The two strings have capacities 4 and 16, so the hash must depend on the text and not on the
  // buffer.
  EXPECT_EQ(h(TStr("abc")), h(TStr("ab") + 'c'));
  // A null handle equals empty text, and hashed containers need equal keys to have equal hashes.
  EXPECT_EQ(h(TStr()), h(TStr("")));
}

}  // namespace
