// Writes an image file under a temporary name beside its target and renames it over the
// target only when the whole file was written, so a failed save never leaves a
// half-written image behind (nor destroys the previous one).
#pragma once

#include "core/base/tstr.h"

class TFile;

class TSafeFileWrite {
 public:
  TSafeFileWrite() {}
  ~TSafeFileWrite() { Abort(); }
  TSafeFileWrite(const TSafeFileWrite&) = delete;
  TSafeFileWrite& operator=(const TSafeFileWrite&) = delete;

  // Resolves the engine name for writing and opens the temporary file; null when the
  // name cannot be written (unknown alias, pack entry, memory file, no permission).
  TFile* Begin(const char* name);
  // Closes the temporary and renames it over the target; false (and the temporary
  // removed) when that fails.
  bool Commit();
  // Closes and removes the temporary; nothing when none is open.
  void Abort();

 private:
  TFile* mFile = nullptr;
  TStr mTarget;
  TStr mTemp;
};
