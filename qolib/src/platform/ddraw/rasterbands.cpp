// A small pool of drawing threads, started on first use and joined at exit.
#include "platform/ddraw/rasterbands.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace {

constexpr int kMaxBands = 16;
constexpr int kMinRowsPerBand = 32;

std::atomic<int> gThreads{0};

class TBandPool {
 public:
  ~TBandPool() {
    {
      std::lock_guard<std::mutex> lock(mMutex);
      mStop = true;
    }
    mWake.notify_all();
    for (std::thread& t : mWorkers) t.join();
  }

  void Run(int bands, const std::function<void(int)>& job) {
    std::lock_guard<std::mutex> runLock(mRunMutex);  // one banded draw at a time
    unsigned generation;
    {
      std::lock_guard<std::mutex> lock(mMutex);
      while (int(mWorkers.size()) < bands - 1) mWorkers.emplace_back([this] { Work(); });
      mJob = &job;
      mBands = bands;
      mNext = 0;
      mPending = bands;
      generation = ++mGeneration;
    }
    mWake.notify_all();
    Take(generation);
    std::unique_lock<std::mutex> lock(mMutex);
    mDone.wait(lock, [this] { return mPending == 0; });
    mJob = nullptr;
  }

 private:
  // Draws bands of the given draw until none is left. A band is claimed only while its
  // draw waits for it, so the job is alive while it runs.
  void Take(unsigned generation) {
    for (;;) {
      const std::function<void(int)>* job;
      int band;
      {
        std::lock_guard<std::mutex> lock(mMutex);
        if (mGeneration != generation || mNext >= mBands) return;
        band = mNext++;
        job = mJob;
      }
      (*job)(band);
      std::lock_guard<std::mutex> lock(mMutex);
      if (--mPending == 0) mDone.notify_all();
    }
  }

  void Work() {
    unsigned seen = 0;
    for (;;) {
      {
        std::unique_lock<std::mutex> lock(mMutex);
        mWake.wait(lock, [&] { return mStop || mGeneration != seen; });
        if (mStop) return;
        seen = mGeneration;
      }
      Take(seen);
    }
  }

  std::mutex mRunMutex, mMutex;
  std::condition_variable mWake, mDone;
  std::vector<std::thread> mWorkers;
  const std::function<void(int)>* mJob = nullptr;
  int mBands = 0, mPending = 0, mNext = 0;
  unsigned mGeneration = 0;
  bool mStop = false;
};

TBandPool& Pool() {
  static TBandPool pool;
  return pool;
}

int CoreCount() {
  static const int cores = std::max(1, int(std::thread::hardware_concurrency()));
  return cores;
}

}  // namespace

void QoSetRasterThreads(int threads) { gThreads.store(std::max(0, threads)); }

int QoRasterBands(int rows) {
  const int threads = gThreads.load();
  const int wanted = std::min(threads == 0 ? CoreCount() : threads, kMaxBands);
  return std::max(1, std::min(wanted, rows / kMinRowsPerBand));
}

void QoRunBands(int bands, const std::function<void(int)>& job) {
  if (bands <= 1) {
    job(0);
    return;
  }
  Pool().Run(std::min(bands, kMaxBands), job);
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
