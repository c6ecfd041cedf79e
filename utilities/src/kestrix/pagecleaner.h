// What a thumbnail page leaves when it is left (its picture folder, its cells and jobs) is
// let go on a thread of its own: removing a folder of 100,000 pictures takes seconds, and
// the window answers meanwhile. Each page's folder is its own (a new temporary name), so a
// removal under way never touches the page shown next. The process's end waits for what
// was queued, so no page's folder is left behind.
#pragma once

#include <functional>
#include <string>

#include "core/base/qotypes.h"

// Runs task on the cleaning thread, where the task (and all it holds) is then destroyed.
void CleanBesideTheWindow(std::function<void()> task);
// Removes a page's folder and everything in it; counted per thread.
void RemovePageFolder(const std::string& path);
// Entries (files and folders) RemovePageFolder removed on the calling thread.
u64 PageEntriesRemovedOnThisThread();
// Makes the cleaning thread's queue now, if it is not made yet: what is made after it (a
// list of threads joined as the process exits, which may let a page's folder go) is gone
// before it.
void StartPageCleaner();
// Waits until everything queued, and all that queued meanwhile, has run (tests and the process's end; the
// window's thread never does).
void FinishCleaning();
