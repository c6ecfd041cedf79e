#include "core/files/diskfiledata.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

TDiskFileData::~TDiskFileData() { Close(); }

const char* DiskModeText(i32 mode) {
  // Text and binary modes open alike here; text reads strip CR in Read.
  switch (mode) {
    case kFileReadBinary: return "rb";
    case kFileWriteBinary: return "wb";
    case kFileWriteText: return "w";
    case kFileAppendBinary: return "ab";
    case kFileAppendText: return "a";
    default: return "r";
  }
}

static int DiskOpenFlags(const char* text) {
  switch (text[0]) {
    case 'w': return O_WRONLY | O_CREAT | O_TRUNC;
    case 'a': return O_WRONLY | O_CREAT | O_APPEND;
    default: return O_RDONLY;
  }
}

bool TDiskFileData::Open(TStr spec, i32 mode) {
  Close();
  if (spec.IsEmpty()) return false;
  // Without blocking: a pipe or a device at the name must not stall the open.
  const int fd = open(spec.CStr(), DiskOpenFlags(DiskModeText(mode)) | O_NONBLOCK | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  struct stat st;
  FILE* f = nullptr;
  // Only regular files: a folder, a pipe or a device is no file of the engine's.
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) == 0)
    f = fdopen(fd, DiskModeText(mode));
  if (!f) {
    close(fd);
    return false;
  }
  mFile = f;
  mLastByte = -1;
  mText = strcmp(DiskModeText(mode), "r") == 0;  // read text, also for unknown modes
  return true;
}

void TDiskFileData::Close() {
  if (mFile) fclose(mFile);
  mFile = nullptr;
  mLastByte = -1;
}

void TDiskFileData::Unget() {
  if (!mFile) return;
  if (mLastByte != -1) ungetc(mLastByte, mFile);
  mLastByte = -1;
}

void TDiskFileData::Seek(i32 offset, i32 origin) {
  if (!mFile) return;
  int whence = origin == kSeekCurrent ? SEEK_CUR : origin == kSeekEnd ? SEEK_END : SEEK_SET;
  fseek(mFile, offset, whence);
}

i32 TDiskFileData::Length() {
  if (!mFile) return 0;
  i32 pos = Tell();
  Seek(0, kSeekEnd);
  i32 length = Tell();
  Seek(pos, kSeekStart);
  return length;
}

i32 TDiskFileData::Tell() { return mFile ? (i32)ftell(mFile) : 0; }

i32 TDiskFileData::Read(u8* buffer, i32 size) {
  if (!mFile || size <= 0) return 0;
  // A handle belongs to one thread at a time, so the unlocked calls are safe.
  i32 count = 0;
  if (!mText) {
    if (size == 1) {
      int c = getc_unlocked(mFile);
      if (c != EOF) buffer[count++] = (u8)c;
    } else {
      count = (i32)fread_unlocked(buffer, 1, (size_t)size, mFile);
    }
  } else {
    while (count < size) {
      int c = getc_unlocked(mFile);
      if (c == EOF) break;
      if (c == '\r') {
        int next = getc_unlocked(mFile);
        if (next == '\n') {
          c = '\n';
        } else if (next != EOF) {
          ungetc(next, mFile);
        }
      }
      buffer[count++] = (u8)c;
    }
  }
  if (count > 0) mLastByte = buffer[count - 1];
  return count;
}

i32 TDiskFileData::Write(const u8* buffer, i32 size) {
  if (!mFile || size <= 0) return 0;
  return (i32)fwrite(buffer, 1, (size_t)size, mFile);
}

i32 TDiskFileData::GetByte() {
  if (!mFile || feof_unlocked(mFile)) return -1;
  if (mText) return TFileData::GetByte();
  int c = getc_unlocked(mFile);
  if (c == EOF) return -1;
  mLastByte = c;
  return c;
}

bool TDiskFileData::Eof() { return !mFile || feof_unlocked(mFile) != 0; }
