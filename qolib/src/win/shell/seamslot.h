// TSeamSlot: where the shell finds a neighbouring subsystem. Each seam is a class whose
// own methods answer as if the subsystem were absent; the subsystem (or a test fake)
// installs a subclass. Install and remove seams while no platform exists: the platform
// keeps the objects it got from a seam and hands them back to the same seam.
#pragma once

#include <atomic>

template <class TSeam>
class TSeamSlot {
 public:
  TSeam& Get() {
    TSeam* installed = mInstalled.load(std::memory_order_acquire);
    return installed ? *installed : mAbsent;
  }
  // Not owned; null returns to the absent subsystem.
  void Set(TSeam* seam) { mInstalled.store(seam, std::memory_order_release); }

 private:
  TSeam mAbsent;
  std::atomic<TSeam*> mInstalled{nullptr};
};
