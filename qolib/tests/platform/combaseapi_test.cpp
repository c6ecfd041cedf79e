/*
 * Checks the GUIDs made by CoCreateGuid: their version and variant bits, how random bytes fill the
 * fields, and what failure leaves behind. Hooks replace the random source or force a failure; they
 * outlast a test, so each is taken out again.
 */
#include "platform/win32/combaseapi.h"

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
bool NoBytes(void*, unsigned) { return false; }

// The length is given, so zero bytes inside a GUID do not end the string.
std::string Bytes(const GUID& g) { return std::string(reinterpret_cast<const char*>(&g), sizeof(g)); }

TEST(CoCreateGuid, MakesDistinctVersionFourGuids) {
  std::set<std::string> seen;
  for (int i = 0; i < 1000; ++i) {
    GUID g;
    ASSERT_EQ(CoCreateGuid(&g), S_OK);
    EXPECT_EQ(g.Data3 >> 12, 4) << "version, GUID " << i;
    EXPECT_EQ(g.Data4[0] & 0xC0, 0x80) << "variant, GUID " << i;
    EXPECT_TRUE(seen.insert(Bytes(g)).second) << "repeated GUID at " << i;
  }
}

TEST(CoCreateGuid, FieldsComeFromTheRandomBytesInOrder) {
  QoGuidSetRandomHook(CountingBytes);
  GUID g;
  HRESULT hr = CoCreateGuid(&g);
  // Removed before the assertions, since a failed ASSERT returns at once and would leave the hook
  // in.
  QoGuidSetRandomHook(nullptr);
  ASSERT_EQ(hr, S_OK);
  // Bytes 00 01 02 03 read as a little-endian number. Data3 is 0x0706 before the version replaces
  // its top four bits.
  EXPECT_EQ(g.Data1, 0x03020100u);
  EXPECT_EQ(g.Data2, 0x0504);
  EXPECT_EQ(g.Data3, 0x4706);   // version nibble set
  EXPECT_EQ(g.Data4[0], 0x88);  // variant bits set
  EXPECT_EQ(g.Data4[7], 0x0F);
}

TEST(CoCreateGuid, FailuresLeaveTheGuidUnchanged) {
  GUID g;
  memset(&g, 0xAB, sizeof(g));
  const std::string before = Bytes(g);
  EXPECT_EQ(CoCreateGuid(nullptr), E_POINTER);
  // Used up by one call, so the next failure comes from NoBytes.
  QoGuidFailNextCreates(1);
  EXPECT_EQ(CoCreateGuid(&g), E_FAIL);
  EXPECT_EQ(Bytes(g), before);
  QoGuidSetRandomHook(NoBytes);
  EXPECT_EQ(CoCreateGuid(&g), E_FAIL);
  QoGuidSetRandomHook(nullptr);
  EXPECT_EQ(Bytes(g), before);
  EXPECT_TRUE(FAILED(E_FAIL));
  EXPECT_EQ(CoCreateGuid(&g), S_OK);
}

}  // namespace
