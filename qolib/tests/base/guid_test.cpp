/*
 * Checks GUID generation as four words and as text, with hooks that replace the random bytes or
 * make the system call fail. The fixed bytes pin down the layout, while the other tests look for
 * format and distinctness.
 */
#include "core/base/guid.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "platform/win32/combaseapi_test_config.h"

namespace {

bool CountingBytes(void* out, unsigned size) {
  for (unsigned i = 0; i < size; ++i) static_cast<unsigned char*>(out)[i] = static_cast<unsigned char>(i);
  return true;
}

TEST(GenerateGuid, WordsAreTheGuidBytesReadLittleEndian) {
  QoGuidSetRandomHook(CountingBytes);
  u32 words[4] = {};
  bool fromSystem = GenerateGuid(words);
  TStr text = GenerateGuidString();
  // Cleared before the checks so that later tests get random bytes again.
  QoGuidSetRandomHook(nullptr);
  EXPECT_TRUE(fromSystem);
  // Bytes 0..15, with the version nibble in byte 7 and the variant bits in byte 8.
  EXPECT_EQ(words[0], 0x03020100u);
  // Bytes 04 05 06 07 become 04 05 06 47 with version 4, read from the low end as 0x47060504.
  EXPECT_EQ(words[1], 0x47060504u);
  EXPECT_EQ(words[2], 0x0B0A0988u);
  EXPECT_EQ(words[3], 0x0F0E0D0Cu);
  EXPECT_STREQ(text.CStr(), "03020100470605040b0a09880f0e0d0c");
}

TEST(GenerateGuid, StringsAreThirtyTwoLowerCaseHexDigitsAndDistinct) {
  std::set<std::string> seen;
  for (int i = 0; i < 200; ++i) {
    TStr text = GenerateGuidString();
    ASSERT_EQ(text.Length(), 32) << text.CStr();
    EXPECT_EQ(strspn(text.CStr(), "0123456789abcdef"), 32u) << text.CStr();
    EXPECT_TRUE(seen.insert(text.CStr()).second) << "repeated " << text.CStr();
  }
}

TEST(GenerateGuid, SystemFailureFallsBackToDistinctWords) {
  // Covers exactly the calls for `a` and `b`; the third call succeeds again.
  QoGuidFailNextCreates(2);
  u32 a[4], b[4];
  EXPECT_FALSE(GenerateGuid(a));
  EXPECT_FALSE(GenerateGuid(b));
  EXPECT_NE(memcmp(a, b, sizeof(a)), 0);
  EXPECT_TRUE(GenerateGuid(a));
}

}  // namespace
