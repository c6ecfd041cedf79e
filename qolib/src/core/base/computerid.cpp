#include "core/base/computerid.h"

#include <cstring>
#include <vector>

#include "core/base/guid.h"
#include "platform/win32/iphlpapi.h"

namespace {

constexpr u32 kUsualAdapters = 16;
constexpr u32 kMaxAdapterBytes = 4096 * sizeof(IP_ADAPTER_INFO);

// The first adapter's address into address[6]; false when there is none.
bool FirstAdapterAddress(u8 address[6]) {
  std::vector<IP_ADAPTER_INFO> list(kUsualAdapters);
  ULONG size = ULONG(list.size() * sizeof(IP_ADAPTER_INFO));
  DWORD result = GetAdaptersInfo(list.data(), &size);
  // A machine with many (mostly virtual) adapters would otherwise get a new
  // identifier on every call.
  if (result == ERROR_BUFFER_OVERFLOW && size <= kMaxAdapterBytes) {
    list.resize(size / sizeof(IP_ADAPTER_INFO) + 1);
    size = ULONG(list.size() * sizeof(IP_ADAPTER_INFO));
    result = GetAdaptersInfo(list.data(), &size);
  }
  if (result != ERROR_SUCCESS) return false;
  std::memcpy(address, list[0].Address, 6);
  return true;
}

}  // namespace

TStr ComputerIdFromAddress(const u8 address[6]) {
  u8 b[8];
  std::memcpy(b, address, 6);
  b[6] = address[3];
  b[7] = address[4];
  char text[17];
  for (u32 i = 0; i < 8; ++i) {
    u32 x = b[i] ^ b[(i + 1) % 8];
    text[2 * i] = char('A' + (x & 0x0F));        // A..P
    text[2 * i + 1] = char('a' + (x >> 4) + i);  // a..w
  }
  text[16] = '\0';
  return TStr(text, 16);
}

TStr GetComputerId() {
  u8 address[6];
  if (!FirstAdapterAddress(address)) {
    u32 words[4];
    GenerateGuid(words);
    for (u32 i = 0; i < 6; ++i) address[i] = u8(words[i / 4] >> (8 * (i % 4)));
  }
  return ComputerIdFromAddress(address);
}
