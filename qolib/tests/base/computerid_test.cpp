/*
 * Checks how a machine identifier is chosen and encoded, against a fake list of network adapters
 * that a test fills before asking for the identifier. GetComputerId picks the adapter, and
 * ComputerIdFromAddress encodes six address bytes, so comparing the two shows which adapter was
 * picked. Without a usable adapter, stability gives way to a different value per call.
 */
#include "core/base/computerid.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "../platform/iphlpapi_fake.h"
#include "platform/win32/iphlpapi.h"

namespace {

// An empty text passes, so the length needs its own check; a space (0x20) fails.
bool Printable(const TStr& id) {
  for (i32 i = 0; i < id.Length(); ++i)
    if (id.CharAt(i) < 0x21 || id.CharAt(i) > 0x7E) return false;
  return true;
}

TEST(ComputerId, DerivedFromTheFirstPhysicalAdapter) {
  TFakeNetClass net("computerid");
  net.AddLoopback();
  // The bridge comes first and has the lower number, yet eth0 must win: the last argument decides,
  // not the order.
  net.Add("br0", "02:00:00:00:00:09", 2, false);
  net.Add("eth0", "00:1a:2b:3c:4d:5e", 3, true);
  TStr id = GetComputerId();
  EXPECT_EQ(id.Length(), 16);
  EXPECT_TRUE(Printable(id)) << id.CStr();
  EXPECT_STREQ(GetComputerId().CStr(), id.CStr());
  const u8 eth0[6] = {0x00, 0x1a, 0x2b, 0x3c, 0x4d, 0x5e};
  EXPECT_STREQ(id.CStr(), ComputerIdFromAddress(eth0).CStr());
}

TEST(ComputerId, ManyAdaptersStillGiveAStableIdentifier) {
  TFakeNetClass net("manyadapters");
  for (int i = 0; i < 40; ++i) {
    char address[32];
    // The last byte runs from 00 to 27 hex, so only veth0 matches `first` below.
    snprintf(address, sizeof(address), "02:00:00:00:01:%02x", i);
    net.Add("veth" + std::to_string(i), address, 10 + i, false);
  }
  TStr id = GetComputerId();
  EXPECT_STREQ(GetComputerId().CStr(), id.CStr());
  const u8 first[6] = {0x02, 0, 0, 0, 0x01, 0x00};
  EXPECT_STREQ(id.CStr(), ComputerIdFromAddress(first).CStr());
}

TEST(ComputerId, WithoutAnAdapterEachCallDiffers) {
  TFakeNetClass net("noadapter");
  net.AddLoopback();
  TStr a = GetComputerId(), b = GetComputerId();
  EXPECT_EQ(a.Length(), 16);
  EXPECT_TRUE(Printable(a)) << a.CStr();
  EXPECT_STRNE(a.CStr(), b.CStr());
  QoAdaptersSetRoot((net.Root() / "absent").c_str());
  EXPECT_EQ(GetComputerId().Length(), 16);
}

TEST(ComputerId, EncodingMixesNeighbouringBytes) {
  const u8 zero[6] = {};
  // Every XOR is 0: the letter pair of each round carries only its round number.
  EXPECT_STREQ(ComputerIdFromAddress(zero).CStr(), "AaAbAcAdAeAfAgAh");
  std::set<std::string> ids;
  for (int i = 0; i < 6; ++i) {
    for (int bit = 0; bit < 8; ++bit) {
      u8 address[6] = {0x10, 0x20, 0x30, 0x40, 0x50, 0x60};
      address[i] ^= u8(1 << bit);
      TStr id = ComputerIdFromAddress(address);
      EXPECT_TRUE(Printable(id)) << id.CStr();
      ids.insert(id.CStr());
    }
  }
  EXPECT_EQ(ids.size(), 48u) << "every single-bit change gives another identifier";
}

TEST(ComputerId, RealMachineIdentifierIsStable) {
  ULONG size = 0;
  // A size query that reports no overflow means no adapter, and then two calls would rightly
  // differ.
  if (GetAdaptersInfo(nullptr, &size) != ERROR_BUFFER_OVERFLOW) GTEST_SKIP() << "no network adapter here";
  EXPECT_STREQ(GetComputerId().CStr(), GetComputerId().CStr());
}

}  // namespace
