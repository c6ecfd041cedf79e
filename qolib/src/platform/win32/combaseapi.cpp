/*
 * Builds random GUIDs from 16 bytes that come from the kernel or from a hook set by a test. Each
 * creation spends one pending forced failure first, and only when none is left does it ask for
 * bytes. The hook and the failure count are atomics, so they can be changed while other threads
 * create GUIDs.
 */
#include "platform/win32/combaseapi.h"

#include <sys/random.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "platform/win32/combaseapi_test_config.h"

namespace {

std::atomic<int> gFailNext{0};
std::atomic<TQoRandomBytesHook> gRandomHook{nullptr};

bool KernelRandomBytes(void* out, unsigned size) {
  unsigned char* at = static_cast<unsigned char*>(out);
  while (size > 0) {
    // getrandom may deliver fewer bytes than asked, so the loop continues after the part already
    // filled.
    ssize_t got = getrandom(at, size, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    at += got;
    size -= unsigned(got);
  }
  return true;
}

bool ConsumeFailure() {
  int n = gFailNext.load();
  while (n > 0) {
    // A failed exchange reloads n, so racing callers cannot take the count below zero.
    if (gFailNext.compare_exchange_weak(n, n - 1)) return true;
  }
  return false;
}

}  // namespace

void QoGuidFailNextCreates(int n) { gFailNext.store(n < 0 ? 0 : n); }

void QoGuidSetRandomHook(TQoRandomBytesHook hook) { gRandomHook.store(hook); }

HRESULT CoCreateGuid(GUID* guid) {
  if (guid == nullptr) return E_POINTER;
  if (ConsumeFailure()) return E_FAIL;
  unsigned char bytes[16];
  TQoRandomBytesHook hook = gRandomHook.load();
  if (!(hook ? hook(bytes, sizeof(bytes)) : KernelRandomBytes(bytes, sizeof(bytes)))) return E_FAIL;
  GUID result;
  std::memcpy(&result.Data1, bytes, 4);
  std::memcpy(&result.Data2, bytes + 4, 2);
  std::memcpy(&result.Data3, bytes + 6, 2);
  std::memcpy(result.Data4, bytes + 8, 8);
  // Mark it as a random GUID: version 4, standard variant.
  result.Data3 = WORD((result.Data3 & 0x0FFF) | 0x4000);
  // Keeps the low six bits and sets the top two to 10: 0xFF becomes 0xBF.
  result.Data4[0] = BYTE((result.Data4[0] & 0x3F) | 0x80);
  *guid = result;
  return S_OK;
}
