/*
 * Lists network adapters by reading one folder per interface under a root folder, then writes them
 * into the caller's buffer as a linked list. GetAdaptersInfo copies the configured root under the
 * lock, lets ListAdapters read, filter and sort the entries, and checks the buffer size before it
 * writes. The root and the forced failures are shared state behind one mutex. Callers normally
 * call twice: once to learn the size, once to get the data.
 */
#include "platform/win32/iphlpapi.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <system_error>
#include <vector>

#include "platform/win32/iphlpapi_test_config.h"

namespace {

constexpr const char* kDefaultRoot = "/sys/class/net";
constexpr unsigned kLoopbackType = 772;  // ARPHRD_LOOPBACK
constexpr unsigned kEthernetType = 1;    // ARPHRD_ETHER
constexpr std::size_t kMaxInterfaces = 4096;
constexpr std::size_t kMaxFileBytes = 256;

std::mutex gConfigMutex;
std::string gRoot = kDefaultRoot;
int gFailCount = 0;
DWORD gFailError = ERROR_SUCCESS;

struct TAdapter {
  std::string mName;
  std::vector<BYTE> mAddress;
  DWORD mIndex = 0;
  UINT mType = MIB_IF_TYPE_OTHER;
  bool mPhysical = false;
};

// First line of a small text file, empty when it cannot be read.
std::string ReadLine(const std::filesystem::path& path) {
  std::ifstream in(path);
  if (!in) return {};
  // getline stores at most 255 characters and a NUL, so a longer line is cut, not rejected.
  char buffer[kMaxFileBytes] = {};
  in.getline(buffer, sizeof(buffer));
  return buffer;
}

// The fallback covers a missing file and text that does not start with a number; "12x" still reads
// as 12.
unsigned ReadNumber(const std::filesystem::path& path, unsigned fallback) {
  std::string text = ReadLine(path);
  unsigned value = 0;
  if (text.empty() || std::sscanf(text.c_str(), "%u", &value) != 1) return fallback;
  return value;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// "aa:bb:cc:dd:ee:ff" to bytes; empty when malformed or too long.
std::vector<BYTE> ParseAddress(const std::string& text) {
  std::vector<BYTE> bytes;
  // Each step covers two digits and a separator. For "aa:bb", at is 0 and then 3, and the second
  // pair ends the text; "aa:" is refused because nothing follows the colon.
  for (std::size_t at = 0; at < text.size(); at += 3) {
    if (at + 2 > text.size()) return {};
    int high = HexDigit(text[at]), low = HexDigit(text[at + 1]);
    // The length limit matters to GetAdaptersInfo, which copies these bytes into a fixed array of
    // that size.
    if (high < 0 || low < 0 || bytes.size() == MAX_ADAPTER_ADDRESS_LENGTH) return {};
    bytes.push_back(BYTE(high * 16 + low));
    // Two digits, then ":" and another pair, or the end.
    if (at + 2 < text.size() && (text[at + 2] != ':' || at + 3 == text.size())) return {};
  }
  return bytes;
}

bool ListAdapters(const std::string& root, std::vector<TAdapter>& adapters) {
  std::error_code error;
  std::filesystem::directory_iterator it(root, error);
  if (error) return false;
  for (; it != std::filesystem::directory_iterator() && adapters.size() < kMaxInterfaces;
       it.increment(error)) {
    if (error) return false;
    const std::filesystem::path& dir = it->path();
    // An unreadable type becomes 0, so the interface is kept and is not taken for loopback.
    unsigned type = ReadNumber(dir / "type", 0);
    if (type == kLoopbackType) continue;
    TAdapter adapter;
    adapter.mAddress = ParseAddress(ReadLine(dir / "address"));
    bool allZero =
        std::all_of(adapter.mAddress.begin(), adapter.mAddress.end(), [](BYTE b) { return b == 0; });
    if (allZero) continue;  // also skips interfaces without an address
    adapter.mName = dir.filename().string();
    adapter.mIndex = ReadNumber(dir / "ifindex", 0);
    adapter.mPhysical = std::filesystem::exists(dir / "device", error);
    // Checked before the Ethernet type, because wireless interfaces on Linux usually report that
    // type as well.
    if (std::filesystem::exists(dir / "wireless", error))
      adapter.mType = IF_TYPE_IEEE80211;
    else if (type == kEthernetType)
      adapter.mType = MIB_IF_TYPE_ETHERNET;
    adapters.push_back(std::move(adapter));
  }
  // Physical adapters first: virtual ones (bridges, container links) come and go and
  // often get new addresses, which would change the first adapter between runs.
  std::sort(adapters.begin(), adapters.end(), [](const TAdapter& a, const TAdapter& b) {
    // A physical adapter with index 3 comes before a virtual one with index 2. The name settles
    // ties, such as two unreadable indexes that both became 0, since folder order is unspecified.
    if (a.mPhysical != b.mPhysical) return a.mPhysical;
    if (a.mIndex != b.mIndex) return a.mIndex < b.mIndex;
    return a.mName < b.mName;
  });
  return true;
}

// Cuts text that is too long and always ends it with a NUL. The capacity must be at least 1, or
// the subtraction wraps around.
void CopyText(char* out, std::size_t capacity, const std::string& text) {
  std::size_t n = std::min(text.size(), capacity - 1);
  std::memcpy(out, text.data(), n);
  out[n] = '\0';
}

}  // namespace

void QoAdaptersSetRoot(const char* folder) {
  std::lock_guard<std::mutex> lock(gConfigMutex);
  gRoot = folder ? folder : kDefaultRoot;
}

void QoAdaptersFailNextCalls(int n, DWORD error) {
  std::lock_guard<std::mutex> lock(gConfigMutex);
  gFailCount = n < 0 ? 0 : n;
  gFailError = error;
}

DWORD GetAdaptersInfo(PIP_ADAPTER_INFO info, ULONG* size) {
  std::string root;
  {
    std::lock_guard<std::mutex> lock(gConfigMutex);
    // A forced failure comes before the argument check, so even a call with a null size uses one
    // up.
    if (gFailCount > 0) {
      --gFailCount;
      return gFailError;
    }
    root = gRoot;
  }
  if (size == nullptr) return ERROR_INVALID_PARAMETER;
  std::vector<TAdapter> adapters;
  if (!ListAdapters(root, adapters)) return ERROR_NOT_SUPPORTED;
  if (adapters.empty()) return ERROR_NO_DATA;

  const std::size_t needed = adapters.size() * sizeof(IP_ADAPTER_INFO);
  // The list is read anew on each call, so an adapter that appeared since the size query can make
  // the second call report overflow again.
  if (info == nullptr || *size < needed) {
    *size = ULONG(needed);
    return ERROR_BUFFER_OVERFLOW;
  }
  std::memset(info, 0, needed);
  for (std::size_t i = 0; i < adapters.size(); ++i) {
    const TAdapter& a = adapters[i];
    IP_ADAPTER_INFO& out = info[i];
    // The links point into the caller's own buffer, so the list must not be used after that buffer
    // is moved or freed.
    out.Next = i + 1 < adapters.size() ? &info[i + 1] : nullptr;
    out.ComboIndex = a.mIndex;
    CopyText(out.AdapterName, sizeof(out.AdapterName), a.mName);
    CopyText(out.Description, sizeof(out.Description), a.mName);
    out.AddressLength = UINT(a.mAddress.size());
    std::memcpy(out.Address, a.mAddress.data(), a.mAddress.size());
    out.Index = a.mIndex;
    out.Type = a.mType;
  }
  return ERROR_SUCCESS;
}
