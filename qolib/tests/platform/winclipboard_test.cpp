// The clipboard stand-in: text and UTF-16 text round trips, each offered in the other
// format, and the errors of a clipboard that is not open or data without a terminator.
#include <cstring>
#include <string>
#include <thread>

#include "platform/win32/winbase.h"
#include "platform/win32/winbase_test_config.h"
#include "platform/win32/winclipboard_test_config.h"
#include "winfixture.h"

namespace {

// Puts text blocks on the clipboard in one format and reads them back in both, then checks
// refusals, injected faults and the memory blocks underneath. The usual order is open, empty, set,
// close, with a later open to read. A block handed over successfully belongs to the clipboard,
// while a refused one stays with the caller. This helper copies exactly the given bytes, so a
// terminator is there only if the caller counted it.
HGLOBAL Block(const void* bytes, size_t size) {
  HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, size);
  std::memcpy(GlobalLock(memory), bytes, size);
  GlobalUnlock(memory);
  return memory;
}

// The clipboard must be open. UTF-16 text comes back as decimal units, so a surrogate pair shows
// as two numbers.
std::string ReadText(UINT format) {
  HANDLE memory = GetClipboardData(format);
  if (!memory) return "<none>";
  std::string out;
  if (format == CF_TEXT) {
    out = static_cast<const char*>(GlobalLock(memory));
  } else {
    const char16_t* p = static_cast<const char16_t*>(GlobalLock(memory));
    for (; *p; ++p) out += std::to_string(unsigned(*p)) + ",";
  }
  // The handle is the clipboard's own, so it is unlocked but not freed.
  GlobalUnlock(memory);
  return out;
}

TEST_F(TWindowTest, TextRoundTripsInBothFormatsAndConverts) {
  struct TCase {
    UINT format;
    std::string bytes;  // with the terminator
    std::string text;   // read back as CF_TEXT
    std::string units;  // read back as CF_UNICODETEXT
  };
  const std::u16string wide = u"\u00e9\U0001F600";
  // One extra unit for the terminator: three units of text give eight bytes.
  std::string wideBytes(reinterpret_cast<const char*>(wide.c_str()), (wide.size() + 1) * 2);
  // The lengths are given explicitly because a string built from a bare literal would stop at the
  // zero. The accented letter is two bytes in UTF-8 but the single unit 233, so "caf" plus that
  // letter and the terminator is 6 bytes and four units.
  const TCase cases[] = {
      {CF_TEXT, std::string("hello\0", 6), "hello", "104,101,108,108,111,"},
      {CF_TEXT, std::string("caf\xc3\xa9\0", 6), "caf\xc3\xa9", "99,97,102,233,"},
      {CF_UNICODETEXT, wideBytes, "\xc3\xa9\xf0\x9f\x98\x80", "233,55357,56832,"},
  };
  HWND w = Make();
  for (const TCase& c : cases) {
    ASSERT_TRUE(OpenClipboard(w));
    ASSERT_TRUE(EmptyClipboard());
    HGLOBAL memory = Block(c.bytes.data(), c.bytes.size());
    EXPECT_EQ(SetClipboardData(c.format, memory), memory);
    ASSERT_TRUE(CloseClipboard());
    // Only one format was set, yet both are offered, and asking does not need the clipboard to be
    // open.
    EXPECT_TRUE(IsClipboardFormatAvailable(CF_TEXT));
    EXPECT_TRUE(IsClipboardFormatAvailable(CF_UNICODETEXT));
    ASSERT_TRUE(OpenClipboard(nullptr));
    EXPECT_EQ(ReadText(CF_TEXT), c.text) << c.text;
    EXPECT_EQ(ReadText(CF_UNICODETEXT), c.units) << c.text;
    CloseClipboard();
  }
}

TEST_F(TWindowTest, ClipboardRefusesWhatIsNotAllowed) {
  // The same block is tried at each stage. Every attempt is refused, so it still belongs to the
  // test and is freed at the end.
  HGLOBAL memory = Block("abc", 3);  // no terminator
  EXPECT_EQ(SetClipboardData(CF_TEXT, memory), nullptr) << "not open";
  EXPECT_EQ(GetClipboardData(CF_TEXT), nullptr);
  EXPECT_FALSE(CloseClipboard());
  ASSERT_TRUE(OpenClipboard(nullptr));
  EXPECT_EQ(SetClipboardData(CF_TEXT, memory), nullptr) << "not emptied by this opener";
  EmptyClipboard();
  EXPECT_EQ(SetClipboardData(CF_TEXT, memory), nullptr) << "no terminator";
  // This block does end in a zero, so only the format can be the reason for the refusal.
  EXPECT_EQ(SetClipboardData(2, Block("x", 2)), nullptr) << "not a text format";
  EXPECT_FALSE(IsClipboardFormatAvailable(CF_TEXT));
  bool otherOpened = true;
  // A second thread is needed to see the clipboard as taken; joining it first makes its result
  // readable here.
  std::thread([&] { otherOpened = OpenClipboard(nullptr) != FALSE; }).join();
  EXPECT_FALSE(otherOpened) << "open on this thread";
  CloseClipboard();
  GlobalFree(memory);
}

TEST_F(TWindowTest, InjectedFaultsMakeOpeningAndAllocatingFail) {
  QoClipboardSetBusy(true);
  EXPECT_FALSE(OpenClipboard(nullptr));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  QoClipboardSetBusy(false);
  EXPECT_TRUE(OpenClipboard(nullptr));
  CloseClipboard();
  QoGlobalAllocFail(1);
  EXPECT_EQ(GlobalAlloc(GMEM_MOVEABLE, 4), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_NOT_ENOUGH_MEMORY);
  HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, 4);
  EXPECT_NE(memory, nullptr) << "only the next one failed";
  GlobalFree(memory);
}

TEST(GlobalMemoryTest, BlocksLockCountAndFree) {
  HGLOBAL memory = GlobalAlloc(GHND, 16);
  ASSERT_NE(memory, nullptr);
  EXPECT_EQ(GlobalSize(memory), 16u);
  auto* p = static_cast<uint8_t*>(GlobalLock(memory));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p[15], 0) << "zeroed";
  EXPECT_EQ(GlobalLock(memory), p);
  // Two locks need two unlocks. The second returns FALSE because the count reached zero, and only
  // the last error, ERROR_SUCCESS, tells that from a failure.
  EXPECT_TRUE(GlobalUnlock(memory)) << "still locked once";
  EXPECT_FALSE(GlobalUnlock(memory));
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
  EXPECT_EQ(GlobalFree(memory), nullptr);
  EXPECT_EQ(GlobalLock(memory), nullptr) << "a freed handle is never dereferenced";
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  // GlobalFree returns null on success and the handle itself on failure, so freeing twice gives
  // the handle back.
  EXPECT_EQ(GlobalFree(memory), memory);
  EXPECT_EQ(GlobalAlloc(GMEM_MOVEABLE, size_t(1) << 40), nullptr);
}

}  // namespace
