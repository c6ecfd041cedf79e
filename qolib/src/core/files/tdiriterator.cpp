/*
 * Lists a folder one entry ahead: Open already reads the first entry, and Next hands out the one
 * held in TDirSearch before Advance fetches its successor. When the entries run out, Advance
 * closes the search, and the null mDir makes later Next calls return false.
 */
#include "core/files/tdiriterator.h"

#include <dirent.h>
#include <cstring>
#include <sys/stat.h>

struct TDirSearch {
  DIR* mDir = nullptr;  // null when no search is open
  TStr mFolder;
  TStr mName;           // the current entry
  bool mIsDir = false;
};

TDirIterator::TDirIterator(const char* folder) : mState(new TDirSearch) { Open(folder); }

TDirIterator::~TDirIterator() {
  Close();
  delete mState;
}

void TDirIterator::Close() {
  if (mState->mDir) closedir(mState->mDir);
  mState->mDir = nullptr;
}

void TDirIterator::Open(const char* folder) {
  Close();
  if (!folder) return;
  TStr path(folder);
  // "dir", "dir/" and "dir\" list the same folder.
  i32 n = path.Length();
  // The length test keeps "/" itself from becoming empty.
  if (n > 1 && (path.CharAt(n - 1) == '/' || path.CharAt(n - 1) == '\\')) path = path.Substr(0, n - 1);
  if (path.IsEmpty()) path = ".";
  mState->mFolder = path;
  mState->mDir = opendir(path.CStr());
  if (mState->mDir && !Advance()) Close();
}

bool TDirIterator::Advance() {
  struct dirent* entry = readdir(mState->mDir);
  if (!entry) {
    Close();
    return false;
  }
  mState->mName = entry->d_name;
  // Links, and entries whose type the file system does not report, need a stat; it follows links,
  // so a link to a folder counts as a folder and a broken one does not.
  if (entry->d_type == DT_DIR) {
    mState->mIsDir = true;
  } else if (entry->d_type == DT_UNKNOWN || entry->d_type == DT_LNK) {
    struct stat st;
    TStr full = mState->mFolder + "/" + mState->mName;
    mState->mIsDir = stat(full.CStr(), &st) == 0 && S_ISDIR(st.st_mode);
  } else {
    mState->mIsDir = false;
  }
  return true;
}

// A null isDir also leaves folders out of the listing.
bool TDirIterator::Next(TStr* name, bool* isDir) {
  if (!mState->mDir) return false;
  for (;;) {
    bool skip = (!isDir && mState->mIsDir) || mState->mName == TStr(".") || mState->mName == TStr("..");
    if (!skip) break;
    if (!Advance()) return false;
  }
  *name = mState->mName;
  if (isDir) *isDir = mState->mIsDir;
  Advance();
  return true;
}
