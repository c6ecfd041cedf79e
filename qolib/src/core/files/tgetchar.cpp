/*
 * Feeds the XML parser single bytes from a file handle or a memory block, both of which can step
 * back.
 */
#include "core/files/tgetchar.h"

#include "core/files/tfile.h"

TGetCharFile::TGetCharFile(const char* name) : mFile(FileOpen(name, kFileReadBinary)), mName(name) {}

TGetCharFile::~TGetCharFile() { FileClose(mFile); }

i32 TGetCharFile::Unget(i32 c) {
  if (!mFile || FileTell(mFile) <= 0) return -1;
  FileSeek(mFile, -1, kSeekCurrent);
  return c;
}

i32 TGetCharFile::GetChar() { return mFile ? FileGetC(mFile) : -1; }

void TGetCharFile::Rewind() {
  if (mFile) FileSeek(mFile, 0, kSeekStart);
}

// Replaces the handle, so a pointer taken from GetFile before must be fetched again.
void TGetCharFile::Reopen() {
  FileClose(mFile);
  mFile = FileOpen(mName.CStr(), kFileReadBinary);
}

i32 TGetCharString::Unget(i32 c) {
  if (mPos <= 0) return -1;
  --mPos;
  return c;
}

i32 TGetCharString::GetChar() {
  if (mPos >= mLength) return -1;
  // The cast keeps bytes from 0x80 up apart from the -1 end mark.
  return (u8)mData[mPos++];
}
