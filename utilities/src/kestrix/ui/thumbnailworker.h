// Reads a thumbnail page's image headers and makes its pictures on a thread of its own,
// so the window answers while a large folder or large images are read, and hands the
// results back to the window's thread through the owner's event queue, in the order made.
// Leaving a page never waits for its thread: the thread is told to stop, gives up the
// image it reads at its next row, and holds nothing of the owner once told.
#pragma once

#include <wx/event.h>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "imageselection.h"

struct TThumbnailRun;

class TThumbnailWorker {
 public:
  TThumbnailWorker() = default;
  ~TThumbnailWorker() { Stop(); }
  TThumbnailWorker(const TThumbnailWorker&) = delete;
  TThumbnailWorker& operator=(const TThumbnailWorker&) = delete;

  // Stops the jobs before, then reads the headers of the listing's jobs, then makes the
  // thumbnails of those that get one. done runs on the owner's thread with the results
  // come since it last ran, until Stop; the owner must stop the worker before it is
  // destroyed. The listing is shared with the page, not copied.
  void Start(wxEvtHandler* owner, std::shared_ptr<const TPageListing> listing,
             std::function<void(std::vector<TThumbnailResult>)> done);
  // Tells the thread to stop and drops every result not yet handed over; returns at once.
  void Stop();
  // Results waiting for the owner's thread, of this and earlier pages.
  size_t ResultsQueued() const { return *mQueued; }

  // Threads of pages left that have not ended yet. The process joins them as it exits.
  static size_t ThreadsEnding();
  // Tests only: runs on a worker's thread before each row of an image it decodes.
  static void SetRowHookForTest(std::function<void()> hook);

 private:
  std::thread mThread;
  std::shared_ptr<TThumbnailRun> mRun;  // shared with the thread and the hand-overs queued
  std::shared_ptr<std::atomic<size_t>> mQueued = std::make_shared<std::atomic<size_t>>(0);
};
