/*
 * Writes a file under a temporary name beside its target and renames it into place on Commit, so
 * an abandoned write leaves the old file as it was.
 */
#include "core/graphics/codecs/safefilewrite.h"

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

#include "core/files/filemap.h"
#include "core/files/tfile.h"

TFile* TSafeFileWrite::Begin(const char* name) {
  // A write still open from an earlier Begin is dropped, and its temporary removed, before the
  // names are replaced.
  Abort();
  if (!name || !*name) return nullptr;
  TStr spec = ResolvePath(name, false);
  // Pack entries and memory blocks are read-only.
  if (spec.IsEmpty() || spec.CharAt(0) == '@' || spec.CharAt(0) == '&') return nullptr;
  CreatePathFolders(spec);
  TStr temp = spec + ".qotmp";
  // Create the temporary first: the "::" alias only names files that exist.
  int fd = open(temp.CStr(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
  if (fd < 0) return nullptr;
  close(fd);
  mFile = FileOpen((TStr("::") + temp).CStr(), kFileWriteBinary);
  if (!mFile) {
    remove(temp.CStr());
    return nullptr;
  }
  mTarget = spec;
  mTemp = temp;
  return mFile;
}

bool TSafeFileWrite::Commit() {
  if (!mFile) return false;
  // The file is closed before the rename, and the null mFile turns a later Abort into a no-op.
  FileClose(mFile);
  mFile = nullptr;
  bool ok = rename(mTemp.CStr(), mTarget.CStr()) == 0;
  if (!ok) remove(mTemp.CStr());
  mTemp = TStr();
  return ok;
}

void TSafeFileWrite::Abort() {
  if (!mFile) return;
  FileClose(mFile);
  mFile = nullptr;
  remove(mTemp.CStr());
  mTemp = TStr();
}
