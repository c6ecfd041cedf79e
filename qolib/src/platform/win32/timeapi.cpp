// Stand-in: timeGetTime, timeBeginPeriod, timeEndPeriod, Sleep over POSIX clocks.
#include "platform/win32/timeapi.h"

#include <errno.h>
#include <sched.h>
#include <time.h>

#include <atomic>
#include <mutex>

#include "platform/win32/timeapi_test_config.h"

namespace {

std::atomic<DWORD> gOffset{0};
std::atomic<bool> gManual{false};
std::atomic<DWORD> gManualValue{0};
std::atomic<TQoSleepHook> gSleepHook{nullptr};

// Guards the counts and their total, which change together: gPeriodDepth is the sum of
// gPeriodCount.
std::mutex gPeriodMutex;
// Indexed directly by the period, hence 1001 entries with slot 0 left unused.
int gPeriodCount[1001];  // outstanding requests per period (1..1000 ms)
int gPeriodDepth = 0;

DWORD MonotonicMs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  // Computed in 64 bits so that only the final cast wraps: 4294967 s and 296 ms make exactly 2^32,
  // which comes out as 0.
  const uint64_t ms = static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
  return static_cast<DWORD>(ms);  // modulo 2^32, as the original wraps
}

void RealSleep(DWORD ms) {
  if (ms == 0) {
    sched_yield();
    return;
  }
  timespec req;
  req.tv_sec = ms / 1000u;
  // The remainder keeps tv_nsec below one second, as nanosleep requires: 1500 ms becomes 1 s and
  // 500000000 ns.
  req.tv_nsec = static_cast<long>(ms % 1000u) * 1000000L;
  timespec rem;
  while (nanosleep(&req, &rem) != 0 && errno == EINTR) req = rem;
}

}  // namespace

DWORD timeGetTime() {
  if (gManual.load(std::memory_order_acquire)) return gManualValue.load(std::memory_order_acquire);
  // The unsigned sum wraps, so an offset of 0xFFFFFFFF turns a clock of 5000 into 4999.
  return MonotonicMs() + gOffset.load(std::memory_order_relaxed);
}

MMRESULT timeBeginPeriod(UINT periodMs) {
  if (periodMs < 1 || periodMs > 1000) return TIMERR_NOCANDO;
  std::lock_guard<std::mutex> lock(gPeriodMutex);
  ++gPeriodCount[periodMs];
  ++gPeriodDepth;
  return TIMERR_NOERROR;
}

MMRESULT timeEndPeriod(UINT periodMs) {
  if (periodMs < 1 || periodMs > 1000) return TIMERR_NOCANDO;
  std::lock_guard<std::mutex> lock(gPeriodMutex);
  // Requests are matched per period: ending 5 fails while only a request for 1 is outstanding.
  if (gPeriodCount[periodMs] == 0) return TIMERR_NOCANDO;
  --gPeriodCount[periodMs];
  --gPeriodDepth;
  return TIMERR_NOERROR;
}

void Sleep(DWORD ms) {
  // The hook comes before manual mode, so manual time stands still during a hooked Sleep unless
  // the hook advances it itself.
  if (TQoSleepHook hook = gSleepHook.load(std::memory_order_acquire)) {
    hook(ms);
    return;
  }
  if (gManual.load(std::memory_order_acquire)) {
    QoTimeAdvance(ms);
    return;
  }
  RealSleep(ms);
}

// --- test configuration ---

void QoTimeSetOffset(DWORD offset) { gOffset.store(offset); }
DWORD QoTimeGetOffset() { return gOffset.load(); }

void QoTimeSetManual(bool on, DWORD startValue) {
  // The value is stored before the switch, so a reader that sees manual mode turned on here does
  // not get the value from before this call.
  gManualValue.store(startValue);
  gManual.store(on);
}
bool QoTimeIsManual() { return gManual.load(); }
void QoTimeSetManualValue(DWORD value) { gManualValue.store(value); }
void QoTimeAdvance(DWORD ms) { gManualValue.fetch_add(ms); }
void QoTimeSetSleepHook(TQoSleepHook hook) { gSleepHook.store(hook); }

int QoTimeGetPeriodDepth() {
  std::lock_guard<std::mutex> lock(gPeriodMutex);
  return gPeriodDepth;
}

void QoTimeReset() {
  gOffset.store(0);
  gManual.store(false);
  gManualValue.store(0);
  gSleepHook.store(nullptr);
  // Only the period counters need the lock; the settings above are separate atomics, reset one
  // after another.
  std::lock_guard<std::mutex> lock(gPeriodMutex);
  for (int& c : gPeriodCount) c = 0;
  gPeriodDepth = 0;
}
