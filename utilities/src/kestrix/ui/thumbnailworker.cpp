#include "thumbnailworker.h"

#include "core/graphics/codecs/imagesize.h"

void TThumbnailWorker::Start(wxEvtHandler* owner, std::vector<TThumbnailJob> jobs,
                             std::function<void(size_t, bool)> done) {
  Stop();
  auto stopped = std::make_shared<std::atomic<bool>>(false);
  mStopped = stopped;
  // The settings are the window's thread's to read: the reads take the pixel bound it read.
  mThread = std::thread([owner, stopped, queued = mQueued, pixelLimit = MaxImagePixels(), jobs = std::move(jobs), done = std::move(done)] {
    SetThreadImagePixelLimit(pixelLimit);
    for (size_t i = 0; i < jobs.size() && !*stopped; ++i) {
      const bool made = MakeThumbnailPicture(jobs[i]);
      // A result that arrives after the page was left is dropped on the window's thread.
      ++*queued;
      owner->CallAfter([stopped, queued, done, i, made] {
        --*queued;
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
