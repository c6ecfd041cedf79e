// Makes a thumbnail page's pictures on a thread of its own, so the window answers while
// large images are read, and hands each result back to the window's thread through the
// owner's event queue, in page order.
#pragma once

#include <wx/event.h>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "imageselection.h"

class TThumbnailWorker {
 public:
  TThumbnailWorker() = default;
  ~TThumbnailWorker() { Stop(); }
  TThumbnailWorker(const TThumbnailWorker&) = delete;
  TThumbnailWorker& operator=(const TThumbnailWorker&) = delete;

  // Stops the jobs before, then makes these; done(job index, made) runs on the owner's
  // thread for each one. The owner must outlive the worker or stop it first.
  void Start(wxEvtHandler* owner, std::vector<TThumbnailJob> jobs, std::function<void(size_t, bool)> done);
  // Waits for the picture being made, and drops every result not yet handed back.
  void Stop();
  // Results handed to the owner's queue and not yet run there, of this and earlier pages.
  size_t ResultsQueued() const { return *mQueued; }

 private:
  std::thread mThread;
  std::shared_ptr<std::atomic<bool>> mStopped;
  // Shared with the results in the queue: one of them may run after the worker is gone.
  std::shared_ptr<std::atomic<size_t>> mQueued = std::make_shared<std::atomic<size_t>>(0);
};
