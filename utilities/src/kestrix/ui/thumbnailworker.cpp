#include "thumbnailworker.h"

void TThumbnailWorker::Start(wxEvtHandler* owner, std::vector<TThumbnailJob> jobs,
                             std::function<void(size_t, bool)> done) {
  Stop();
  auto stopped = std::make_shared<std::atomic<bool>>(false);
  mStopped = stopped;
  mThread = std::thread([owner, stopped, jobs = std::move(jobs), done = std::move(done)] {
    for (size_t i = 0; i < jobs.size() && !*stopped; ++i) {
      const bool made = MakeThumbnailPicture(jobs[i]);
      // A result that arrives after the page was left is dropped on the window's thread.
      owner->CallAfter([stopped, done, i, made] {
        if (!*stopped) done(i, made);
      });
    }
  });
}

void TThumbnailWorker::Stop() {
  if (mStopped) *mStopped = true;
  if (mThread.joinable()) mThread.join();
  mStopped.reset();
}
