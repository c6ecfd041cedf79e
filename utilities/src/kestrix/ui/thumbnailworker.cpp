#include "thumbnailworker.h"

#include <mutex>
#include <utility>

#include "core/graphics/codecs/imagesize.h"
#include "pagecleaner.h"

// What a page's thread and the window share. The owner is reached only under the mutex
// and only until Stop, so a thread still reading after its dialog is gone touches nothing
// of it.
struct TThumbnailRun {
  std::atomic<bool> stopped{false};
  std::atomic<bool> ended{false};
  std::shared_ptr<std::atomic<size_t>> queued;
  std::function<void(std::vector<TThumbnailResult>)> done;  // the window's thread's alone

  std::mutex mutex;
  wxEvtHandler* owner = nullptr;  // none once stopped
  std::vector<TThumbnailResult> ready;
  bool posted = false;  // a hand-over waits in the owner's queue and takes every result ready
};

namespace {

std::function<void()> gRowHook;

// Threads of pages left: each is joined once it has ended, or as the process exits (it
// gives up its image at the next row, so that wait is short). Made on first use, after
// everything made before the editor's main started, so it is gone first at exit.
class TEndingThreads {
 public:
  ~TEndingThreads() {
    for (auto& [thread, run] : mThreads) thread.join();
  }
  void Add(std::thread thread, std::shared_ptr<TThumbnailRun> run) {
    std::lock_guard lock(mMutex);
    JoinEnded();
    mThreads.emplace_back(std::move(thread), std::move(run));
  }
  size_t Count() {
    std::lock_guard lock(mMutex);
    JoinEnded();
    return mThreads.size();
  }

 private:
  void JoinEnded() {
    for (auto it = mThreads.begin(); it != mThreads.end();) {
      if (!it->second->ended) {
        ++it;
        continue;
      }
      it->first.join();  // it has ended its work: only its return is left
      it = mThreads.erase(it);
    }
  }
  std::mutex mMutex;
  std::vector<std::pair<std::thread, std::shared_ptr<TThumbnailRun>>> mThreads;
};

TEndingThreads& EndingThreads() {
  StartPageCleaner();  // a thread joined at exit may let the last of its page's folder go
  static TEndingThreads threads;
  return threads;
}

// A result for the window's thread; one hand-over in its queue at a time takes all of them.
void HandOver(const std::shared_ptr<TThumbnailRun>& run, const TThumbnailResult& result) {
  std::lock_guard lock(run->mutex);
  if (!run->owner) return;  // the page was left
  run->ready.push_back(result);
  ++*run->queued;
  if (run->posted) return;
  run->posted = true;
  run->owner->CallAfter([run] {
    std::vector<TThumbnailResult> results;
    {
      std::lock_guard taken(run->mutex);
      results.swap(run->ready);
      run->posted = false;
    }
    *run->queued -= results.size();
    if (!run->stopped && run->done && !results.empty()) run->done(std::move(results));
  });
}

void Work(std::shared_ptr<TThumbnailRun> run, std::shared_ptr<const TPageListing> listing, u64 pixelLimit) {
  SetThreadImagePixelLimit(pixelLimit);
  const auto goOn = [&run] {
    if (gRowHook) gRowHook();
    return !run->stopped;
  };
  // Every header first: the page's captions and sizes come before any picture.
  std::vector<size_t> wanted;
  for (size_t job = 0; listing && job < listing->Count() && !run->stopped; ++job) {
    const TThumbnailResult header = ReadThumbnailHeader(job, listing->Job(job));
    if (GetsThumbnail(header)) wanted.push_back(job);
    HandOver(run, header);
  }
  for (const size_t job : wanted) {
    if (run->stopped) break;
    TThumbnailResult made{job, TThumbnailResult::kPicture};
    made.made = MakeThumbnailPicture(listing->Job(job), goOn);
    if (!run->stopped) HandOver(run, made);
  }
  listing.reset();  // the page's folder may go with it
  run->ended = true;
}

}  // namespace

void TThumbnailWorker::Start(wxEvtHandler* owner, std::shared_ptr<const TPageListing> listing,
                             std::function<void(std::vector<TThumbnailResult>)> done) {
  Stop();
  mRun = std::make_shared<TThumbnailRun>();
  mRun->owner = owner;
  mRun->queued = mQueued;
  mRun->done = std::move(done);
  // The settings are the window's thread's to read: the reads take the pixel bound it read.
  mThread = std::thread(Work, mRun, std::move(listing), MaxImagePixels());
}

void TThumbnailWorker::Stop() {
  if (!mRun) return;
  {
    std::lock_guard lock(mRun->mutex);
    mRun->owner = nullptr;
    *mQueued -= mRun->ready.size();
    mRun->ready.clear();
  }
  mRun->stopped = true;
  mRun->done = nullptr;
  if (mThread.joinable()) EndingThreads().Add(std::move(mThread), mRun);
  mRun.reset();
}

size_t TThumbnailWorker::ThreadsEnding() { return EndingThreads().Count(); }

void TThumbnailWorker::SetRowHookForTest(std::function<void()> hook) { gRowHook = std::move(hook); }
