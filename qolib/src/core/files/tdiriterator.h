// TDirIterator: the entries of one folder, in the order the system lists them;
// "." and ".." are never returned.
#pragma once

#include "core/base/tstr.h"

struct TDirSearch;

class TDirIterator {
 public:
  explicit TDirIterator(const char* folder);
  ~TDirIterator();
  TDirIterator(const TDirIterator&) = delete;
  TDirIterator& operator=(const TDirIterator&) = delete;

  void Open(const char* folder);  // a null folder leaves the search closed
  // The next entry's name; with isDir null, folders are skipped. False at the end.
  bool Next(TStr* name, bool* isDir);

 private:
  void Close();
  bool Advance();  // reads the next entry into the state; false (closed) at the end

  TDirSearch* mState;
};
