#include "core/files/diskwritedata.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

TDiskWriteData::~TDiskWriteData() { Close(); }

bool TDiskWriteData::Open(TStr spec, i32 mode) {
  Close();
  if (spec.IsEmpty() || !IsWriteMode(mode)) return false;
  const bool append = mode == kFileAppendBinary || mode == kFileAppendText;
  // Text and binary modes write alike here. Without blocking: a pipe or a device at the
  // name must not stall the open.
  const int flags = O_WRONLY | O_CREAT | (append ? O_APPEND : O_TRUNC);
  const int fd = open(spec.CStr(), flags | O_NONBLOCK | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  struct stat st;
  // Only regular files: a folder, a pipe or a device is no file of the engine's.
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) == 0)
    mFile = fdopen(fd, append ? "ab" : "wb");
  if (!mFile) close(fd);
  return mFile != nullptr;
}

void TDiskWriteData::Close() {
  if (mFile) fclose(mFile);
  mFile = nullptr;
}

void TDiskWriteData::Seek(i32 offset, i32 origin) {
  if (!mFile) return;
  fseek(mFile, offset, origin == kSeekCurrent ? SEEK_CUR : origin == kSeekEnd ? SEEK_END : SEEK_SET);
}

i32 TDiskWriteData::Length() {
  if (!mFile) return 0;
  const i32 pos = Tell();
  fseek(mFile, 0, SEEK_END);
  const i32 length = Tell();
  fseek(mFile, pos, SEEK_SET);
  return length;
}

i32 TDiskWriteData::Tell() { return mFile ? (i32)ftell(mFile) : 0; }

i32 TDiskWriteData::Write(const u8* buffer, i32 size) {
  if (!mFile || size <= 0) return 0;
  return (i32)fwrite(buffer, 1, (size_t)size, mFile);
}
