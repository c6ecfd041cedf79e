// A small pool of drawing threads, started on first use and joined at exit. A draw hands
// out its bands through one atomic word. Threads with no band left sleep on a futex,
// unless the caller said another pass follows at once (a draw comes in several passes a
// few microseconds apart, and waking a sleeping thread costs far more than that): then
// they look for it a while first. Sleeping otherwise leaves the cores to other work.
#include "platform/ddraw/rasterbands.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif
#if defined(__linux__)
#include <sched.h>
#endif

namespace {

constexpr int kMaxThreads = 16;
constexpr int kMaxBands = 0xFFFF;  // what the claim word holds
constexpr int kMinRowsPerBand = 32;
// How long a thread keeps looking for a pass said to follow before it sleeps: longer than
// the gap between the passes of a draw (waking one costs up to a tenth of a millisecond).
constexpr auto kSpinTime = std::chrono::microseconds(1000);
// How long it looks for the next pass otherwise: back-to-back passes only.
constexpr auto kIdleSpin = std::chrono::microseconds(20);

std::atomic<int> gThreads{0};

void Relax() {
#if defined(__x86_64__) || defined(__i386__)
  _mm_pause();
#else
  std::this_thread::yield();
#endif
}

// Calls ready() until it is true or `time` is over; returns ready()'s last answer.
template <class Ready>
bool SpinUntil(Ready ready, std::chrono::microseconds time) {
  const auto until = std::chrono::steady_clock::now() + time;
  for (;;) {
    for (int i = 0; i < 64; ++i) {
      if (ready()) return true;
      Relax();
    }
    if (std::chrono::steady_clock::now() >= until) return ready();
    std::this_thread::yield();  // a busy machine runs others meanwhile
  }
}

class TBandPool {
 public:
  ~TBandPool() {
    mStop.store(true);
    mWake.fetch_add(1, std::memory_order_release);
    mWake.notify_all();
    for (std::thread& t : mWorkers) t.join();
  }

  // Runs job(band) for the bands on the calling thread and threads - 1 others; with
  // more, the others look for the next pass before they sleep.
  void Run(int bands, int threads, const std::function<void(int)>& job, bool more) {
    std::lock_guard<std::mutex> runLock(mRunMutex);  // one banded draw at a time
    while (int(mWorkers.size()) < threads - 1) {
      const int index = int(mWorkers.size());
      mWorkers.emplace_back([this, index] { Work(index); });
    }
    mHelpers.store(threads - 1, std::memory_order_relaxed);
    mMore.store(more, std::memory_order_relaxed);
    mJob.store(&job, std::memory_order_relaxed);
    mPending.store(bands, std::memory_order_relaxed);
    const uint32_t generation = ++mGeneration;
    mClaim.store(Pack(generation, bands, 0), std::memory_order_release);
    mWake.store(generation, std::memory_order_release);
    mWake.notify_one();  // the first thread woken wakes the others: this one draws sooner
    Take(generation);
    if (SpinUntil([this] { return mPending.load(std::memory_order_acquire) == 0; }, kSpinTime)) return;
    for (int left; (left = mPending.load(std::memory_order_acquire)) != 0;) mPending.wait(left);
  }

 private:
  // The claim word: the draw's generation, its band count and the next band to draw.
  static uint64_t Pack(uint32_t generation, int bands, int next) {
    return uint64_t(generation) << 32 | uint64_t(uint16_t(bands)) << 16 | uint16_t(next);
  }
  static uint32_t Generation(uint64_t claim) { return uint32_t(claim >> 32); }

  // Draws bands of the given draw until none is left. A band is claimed only while its
  // draw waits for it, so the job read after the claim is that draw's and alive.
  void Take(uint32_t generation) {
    uint64_t claim = mClaim.load(std::memory_order_acquire);
    for (;;) {
      const int bands = int((claim >> 16) & 0xFFFF), next = int(claim & 0xFFFF);
      if (Generation(claim) != generation || next >= bands) return;
      if (!mClaim.compare_exchange_weak(claim, claim + 1, std::memory_order_acq_rel, std::memory_order_acquire))
        continue;
      (*mJob.load(std::memory_order_relaxed))(next);
      if (mPending.fetch_sub(1, std::memory_order_acq_rel) == 1) mPending.notify_one();
      claim = mClaim.load(std::memory_order_acquire);
    }
  }

  void Work(int index) {
    uint32_t seen = 0;
    bool more = false;
    for (;;) {
      if (!SpinUntil([&] { return mWake.load(std::memory_order_acquire) != seen; }, more ? kSpinTime : kIdleSpin)) {
        while (mWake.load(std::memory_order_acquire) == seen) mWake.wait(seen, std::memory_order_acquire);
        mWake.notify_all();  // the others, all at once rather than one after another
      }
      if (mStop.load()) return;
      seen = mWake.load(std::memory_order_acquire);
      more = mMore.load(std::memory_order_relaxed);
      if (index < mHelpers.load(std::memory_order_relaxed)) Take(seen);
    }
  }

  std::mutex mRunMutex;
  std::vector<std::thread> mWorkers;
  std::atomic<uint64_t> mClaim{0};
  std::atomic<uint32_t> mWake{0};  // the last draw's generation: threads wait on it
  std::atomic<const std::function<void(int)>*> mJob{nullptr};
  std::atomic<int> mPending{0};  // bands of the last draw not yet drawn
  std::atomic<int> mHelpers{0};  // the threads besides the caller that draw it
  std::atomic<bool> mMore{false};  // another pass follows the last at once
  uint32_t mGeneration = 0;      // under mRunMutex
  std::atomic<bool> mStop{false};
};

TBandPool& Pool() {
  static TBandPool pool;
  return pool;
}

// The cores this process may run on (fewer than the machine's when it is confined to
// some): more drawing threads than that would only take turns.
int CoreCount() {
  static const int cores = [] {
#if defined(__linux__)
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
#endif
    return std::max(1, int(std::thread::hardware_concurrency()));
  }();
  return cores;
}

}  // namespace

void QoSetRasterThreads(int threads) { gThreads.store(std::max(0, threads)); }

int QoRasterThreads() {
  const int threads = gThreads.load();
  return std::min(threads == 0 ? CoreCount() : threads, kMaxThreads);
}

bool QoRasterThreadsFixed() { return gThreads.load() > 1; }

int QoRasterBands(int rows) { return std::max(1, std::min(QoRasterThreads(), rows / kMinRowsPerBand)); }

void QoRunBands(int bands, const std::function<void(int)>& job, bool more) {
  for (int first = 0; first < bands; first += kMaxBands) {
    const int count = std::min(bands - first, kMaxBands);
    const int threads = std::min(count, QoRasterThreads());
    if (threads <= 1) {
      for (int band = first; band < first + count; ++band) job(band);
    } else if (first == 0) {
      Pool().Run(count, threads, job, more);
    } else {
      Pool().Run(count, threads, [&](int band) { job(first + band); }, more);
    }
  }
}

std::vector<int> QoBalancedBands(const std::vector<uint32_t>& rowWeights, int top, int bands) {
  const int rows = int(rowWeights.size());
  std::vector<int> edges(size_t(std::max(bands, 1)) + 1, top + rows);
  edges[0] = top;
  uint64_t total = 0;
  for (uint32_t w : rowWeights) total += w;
  if (total == 0) {  // nothing known: equal rows
    for (int b = 1; b < bands; ++b) edges[size_t(b)] = top + int(int64_t(rows) * b / bands);
    return edges;
  }
  uint64_t sum = 0;
  int row = 0;
  for (int b = 1; b < bands; ++b) {
    const uint64_t share = total * uint64_t(b) / uint64_t(bands);
    // A row joins the band while that brings the band's sum nearer its share.
    while (row < rows && 2 * sum + rowWeights[size_t(row)] <= 2 * share) sum += rowWeights[size_t(row++)];
    edges[size_t(b)] = top + row;
  }
  return edges;
}

std::vector<int> QoBalancedBands(const std::vector<uint32_t>& rowWeights, const std::vector<uint32_t>& rowCuts, int top,
                                 int bands) {
  const int rows = int(rowWeights.size());
  bands = std::max(bands, 1);
  // Walks the rows, a band taking rows while its work stays within `most`; the bands'
  // first rows, or none when more bands than there are would be needed.
  auto cut = [&](uint64_t most, std::vector<int>* starts) {
    starts->assign(1, top);
    uint64_t work = 0;
    for (int row = 0; row < rows; ++row) {
      const uint64_t w = rowWeights[size_t(row)];
      if (work + w <= most) {
        work += w;
        continue;
      }
      work = uint64_t(rowCuts[size_t(row)]) + w;  // a new band from this row
      if (work > most || int(starts->size()) == bands) return false;
      starts->push_back(top + row);
    }
    return true;
  };
  // The least work of the busiest band for which the rows can be cut so.
  uint64_t low = 0, high = 0;
  for (int row = 0; row < rows; ++row) high += uint64_t(rowWeights[size_t(row)]) + rowCuts[size_t(row)];
  std::vector<int> edges;
  while (low < high) {
    const uint64_t mid = low + (high - low) / 2;
    if (cut(mid, &edges)) high = mid;
    else low = mid + 1;
  }
  cut(low, &edges);
  edges.resize(size_t(bands) + 1, top + rows);
  return edges;
}
