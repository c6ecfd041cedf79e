// The one way the engine and the editor write a file as a whole. The bytes go to a fresh
// temporary file in the target's folder (an unpredictable name, created exclusively and
// never through a link), are synced, and the temporary file is then renamed over the
// target, so the target is either the old file or the whole new one. A target the user
// may not write, a folder, a link and any other special file are refused; every failure
// comes back with its reason.
#pragma once

#include <sys/types.h>

#include <cstddef>

#include "core/base/tstr.h"

// The mode a new file is created with (the process's umask applies).
constexpr u32 kNewFileMode = 0666;
// A file only its owner may read or write, whatever mode it had before.
constexpr u32 kPrivateFileMode = 0600;

class TSafeWriter {
 public:
  TSafeWriter() {}
  ~TSafeWriter() { Abort(); }
  TSafeWriter(const TSafeWriter&) = delete;
  TSafeWriter& operator=(const TSafeWriter&) = delete;

  // Prepares to replace the real file at path. A new file gets `mode`; an existing one
  // keeps its own, without the read and write bits `mode` does not grant. False, with the
  // reason, when the target is refused or no temporary file can be made beside it.
  bool Begin(const TStr& path, u32 mode = kNewFileMode);
  // Appends the bytes; false, with the reason, when they could not all be written.
  bool Write(const void* data, size_t size);
  // Syncs the temporary file and renames it over the target. The target's mode is read
  // again here, so that a mode narrowed during a long write stays narrowed; it is never
  // widened beyond what Begin found. False, with the reason and the temporary file
  // removed, when any step failed: the target is then as it was.
  bool Commit();
  // Removes the temporary file; nothing when none is open.
  void Abort();

  bool IsOpen() const { return mFile >= 0; }
  // Why the last step failed, as a short sentence without the path.
  const TStr& GetReason() const { return mReason; }
  // Begin failed only because the folder takes no new file, while the target is a
  // regular file the user may write.
  bool IsFolderClosed() const { return mFolderClosed; }

 private:
  bool Fail(const char* what, int error);
  void CloseFolder();

  int mFolder = -1;
  int mFile = -1;
  TStr mName;  // the target's name inside mFolder
  TStr mTemp;  // the temporary file's name inside mFolder
  TStr mReason;
  u32 mMode = 0;
  bool mKeepMode = false;  // the target exists: its mode and owner carry over
  uid_t mOwner = 0;
  gid_t mGroup = 0;
  bool mFailed = false;
  bool mFolderClosed = false;
};

// Writes the bytes as the whole file at path through TSafeWriter (`mode` as for Begin).
// When the folder takes no new file but the file itself may be written, the bytes go into
// the file in place: room is made first, the file is read back to check it, and on any
// failure the old contents are put back. False, with the reason in *reason (may be null),
// when the file could not be written; the target is then as it was.
bool WriteFileSafely(const TStr& path, const void* data, size_t size, TStr* reason = nullptr,
                     u32 mode = kNewFileMode);

// The real path an engine name is written to, with the folders along it created; empty
// for a name without one (nothing resolves it, or a pack entry or memory block).
TStr RealPathForWriting(const char* name);
