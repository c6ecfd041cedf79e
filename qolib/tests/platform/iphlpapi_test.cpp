/*
 * Runs GetAdaptersInfo against a made-up folder tree and checks the order, the skipped entries,
 * the buffer sizes and the error codes. Each test first builds a TFakeNetClass, which points the
 * lookup at its own folder and resets it at the end, then adds adapters and asks for the list.
 */
#include "platform/win32/iphlpapi.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "iphlpapi_fake.h"

namespace {

// Asks twice, as callers of this API do: first without a buffer to learn the size, then with one
// that fits.
std::vector<IP_ADAPTER_INFO> List(DWORD* result) {
  ULONG size = 0;
  *result = GetAdaptersInfo(nullptr, &size);
  // Any other answer, such as ERROR_NO_DATA, means there is nothing to fetch; the caller finds it
  // in result.
  if (*result != ERROR_BUFFER_OVERFLOW) return {};
  std::vector<IP_ADAPTER_INFO> list(size / sizeof(IP_ADAPTER_INFO));
  *result = GetAdaptersInfo(list.data(), &size);
  // The entries' Next pointers lead into this same buffer. Returning the vector hands the buffer
  // over without copying it, so they stay valid.
  return list;
}

TEST(GetAdaptersInfo, ListsPhysicalAdaptersFirstThenByIndex) {
  TFakeNetClass net("order");
  net.AddLoopback();
  // Has the lowest index after the loopback but no device entry, so it must come last. The others
  // are added against their index order, so the order of creation cannot pass for sorting.
  net.Add("docker0", "02:42:ac:11:00:01", 2, false);
  net.Add("wlan0", "aa:bb:cc:dd:ee:02", 5, true);
  net.Add("eth0", "aa:bb:cc:dd:ee:01", 3, true);
  DWORD result = 0;
  std::vector<IP_ADAPTER_INFO> list = List(&result);
  ASSERT_EQ(result, ERROR_SUCCESS);
  ASSERT_EQ(list.size(), 3u);
  const char* names[] = {"eth0", "wlan0", "docker0"};
  const IP_ADAPTER_INFO* at = list.data();
  for (const char* name : names) {
    ASSERT_NE(at, nullptr) << name;
    EXPECT_STREQ(at->AdapterName, name);
    at = at->Next;
  }
  EXPECT_EQ(at, nullptr);
  EXPECT_EQ(list[0].AddressLength, 6u);
  const BYTE eth0[6] = {0xaa, 0xbb, 0xcc, 0xdd, 0xee, 0x01};
  EXPECT_EQ(memcmp(list[0].Address, eth0, 6), 0);
  EXPECT_EQ(list[0].Index, 3u);
  EXPECT_EQ(list[0].Type, MIB_IF_TYPE_ETHERNET);
}

TEST(GetAdaptersInfo, NoAdapterOrLoopbackOnlyGivesNoData) {
  TFakeNetClass net("empty");
  ULONG size = 1000;
  EXPECT_EQ(GetAdaptersInfo(nullptr, &size), ERROR_NO_DATA);
  net.AddLoopback();
  EXPECT_EQ(GetAdaptersInfo(nullptr, &size), ERROR_NO_DATA);
}

TEST(GetAdaptersInfo, MalformedAndEmptyAddressesAreSkipped) {
  TFakeNetClass net("malformed");
  // Each is added as a physical adapter, so the address alone can be the reason for leaving it
  // out.
  const char* bad[] = {"",
                       "zz:bb:cc:dd:ee:ff",
                       "aa:bb:cc:dd:ee:ff:00:11:22",
                       "aa-bb-cc-dd-ee-ff",
                       "00:00:00:00:00:00",
                       "a:bb:cc:dd:ee:ff",
                       "aa:bb:cc:"};
  int index = 10;
  for (const char* address : bad) {
    net.Add("bad" + std::to_string(index), address, index, true);
    ++index;
  }
  ULONG size = 0;
  EXPECT_EQ(GetAdaptersInfo(nullptr, &size), ERROR_NO_DATA);
  // Three bytes are fewer than Ethernet's six but well formed, so the entry is kept with its own
  // length.
  net.Add("short", "aa:bb:cc", 98, false);
  net.Add("good", "01:02:03:04:05:06", 99, false);
  DWORD result = 0;
  std::vector<IP_ADAPTER_INFO> list = List(&result);
  ASSERT_EQ(result, ERROR_SUCCESS);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_STREQ(list[0].AdapterName, "short");
  EXPECT_EQ(list[0].AddressLength, 3u);
  EXPECT_STREQ(list[1].AdapterName, "good");
  EXPECT_EQ(list[1].AddressLength, 6u);
}

TEST(GetAdaptersInfo, SmallBufferGetsTheSizeNeeded) {
  TFakeNetClass net("size");
  net.Add("eth0", "aa:bb:cc:dd:ee:01", 2, true);
  net.Add("eth1", "aa:bb:cc:dd:ee:02", 3, true);
  IP_ADAPTER_INFO one[1];
  ULONG size = sizeof(one);
  EXPECT_EQ(GetAdaptersInfo(one, &size), ERROR_BUFFER_OVERFLOW);
  // A buffer with room for one of two entries is refused, and size is rewritten to what both need.
  EXPECT_EQ(size, 2 * sizeof(IP_ADAPTER_INFO));
  EXPECT_EQ(GetAdaptersInfo(one, nullptr), ERROR_INVALID_PARAMETER);
}

TEST(GetAdaptersInfo, MissingFolderAndInjectedFailures) {
  TFakeNetClass net("missing");
  QoAdaptersSetRoot((net.Root() / "absent").c_str());
  ULONG size = 0;
  EXPECT_EQ(GetAdaptersInfo(nullptr, &size), ERROR_NOT_SUPPORTED);
  QoAdaptersSetRoot(net.Root().c_str());
  net.Add("eth0", "aa:bb:cc:dd:ee:01", 2, true);
  QoAdaptersFailNextCalls(2, ERROR_NOT_SUPPORTED);
  EXPECT_EQ(GetAdaptersInfo(nullptr, &size), ERROR_NOT_SUPPORTED);
  EXPECT_EQ(GetAdaptersInfo(nullptr, &size), ERROR_NOT_SUPPORTED);
  // The two forced failures are used up, so this call reaches the real lookup, finds eth0 and asks
  // for a buffer.
  EXPECT_EQ(GetAdaptersInfo(nullptr, &size), ERROR_BUFFER_OVERFLOW);
}

}  // namespace
