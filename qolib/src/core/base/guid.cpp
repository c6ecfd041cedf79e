/*
 * Makes a GUID through CoCreateGuid and lays its fields out as 16 bytes, which are then read as
 * four words. If the call fails, a mutex-guarded Mersenne Twister shared by all threads supplies
 * the words. The string form prints the words from either source.
 */
#include "core/base/guid.h"

#include <chrono>
#include <functional>
#include <cstdio>
#include <mutex>
#include <thread>
#include <unistd.h>

#include "core/base/tmersennetwister.h"
#include "platform/win32/combaseapi.h"

namespace {

u32 ReadLittleEndian(const BYTE* p) {
  return u32(p[0]) | (u32(p[1]) << 8) | (u32(p[2]) << 16) | (u32(p[3]) << 24);
}

// Fall-back source: seeded once from the clock, the process and the thread.
void FallbackWords(u32 out[4]) {
  static std::mutex sMutex;
  static TMersenneTwister* sGenerator = nullptr;
  std::lock_guard<std::mutex> lock(sMutex);
  // The pointer doubles as the seeded flag; the lock above keeps two threads from seeding or
  // advancing the generator at once.
  if (sGenerator == nullptr) {
    u64 now = u64(std::chrono::high_resolution_clock::now().time_since_epoch().count());
    u64 thread = u64(std::hash<std::thread::id>()(std::this_thread::get_id()));
    u32 key[5] = {u32(now), u32(now >> 32), u32(getpid()), u32(thread), u32(thread >> 32)};
    static TMersenneTwister sInstance;
    sInstance.SeedByArray(key, 5);
    sGenerator = &sInstance;
  }
  for (int i = 0; i < 4; ++i) out[i] = sGenerator->Next();
}

}  // namespace

bool GenerateGuid(u32 out[4]) {
  GUID guid;
  if (CoCreateGuid(&guid) != S_OK) {
    FallbackWords(out);
    return false;
  }
  // Memory order of the system structure, as it lies in memory on the original platform.
  BYTE bytes[16] = {
      BYTE(guid.Data1), BYTE(guid.Data1 >> 8), BYTE(guid.Data1 >> 16), BYTE(guid.Data1 >> 24),
      BYTE(guid.Data2), BYTE(guid.Data2 >> 8), BYTE(guid.Data3),       BYTE(guid.Data3 >> 8),
  };
  // The initialiser fills only the first 8 bytes; Data4 is already a byte array and is copied in
  // order.
  for (int i = 0; i < 8; ++i) bytes[8 + i] = guid.Data4[i];
  // Word 0 equals Data1, while word 1 holds Data2 in its low half and Data3 in its high half.
  for (int i = 0; i < 4; ++i) out[i] = ReadLittleEndian(bytes + 4 * i);
  return true;
}

TStr GenerateGuidString() {
  u32 words[4];
  GenerateGuid(words);
  char text[33];
  std::snprintf(text, sizeof(text), "%08x%08x%08x%08x", words[0], words[1], words[2], words[3]);
  return TStr(text, 32);
}
