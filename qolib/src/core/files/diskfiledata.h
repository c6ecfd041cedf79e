// TDiskFileData: a file of the operating system behind a TFile.
#pragma once

#include <cstdio>

#include "core/files/filedata.h"

class TDiskFileData : public TFileData {
 public:
  TDiskFileData() {}
  ~TDiskFileData() override;
  TDiskFileData(const TDiskFileData&) = delete;
  TDiskFileData& operator=(const TDiskFileData&) = delete;

  // Opens a real path (UTF-8) without blocking. Only regular files open: directories are
  // refused, as the original platform did, and so are pipes and devices.
  bool Open(TStr spec, i32 mode) override;
  void Close() override;
  void Unget() override;
  void Seek(i32 offset, i32 origin) override;
  i32 Length() override;
  i32 Tell() override;
  // Text mode (1) turns CR LF into LF, as the original text mode did; a lone CR stays.
  i32 Read(u8* buffer, i32 size) override;
  i32 Write(const u8* buffer, i32 size) override;
  bool Eof() override;
  i32 GetByte() override;

 private:
  FILE* mFile = nullptr;
  i32 mLastByte = -1;   // last byte handed out by Read, -1 when none
  bool mText = false;   // opened in read-text mode
};

// The runtime library's mode text for an open mode ("rb", "r", "wb", "w", "ab", "a";
// any other value reads text).
const char* DiskModeText(i32 mode);
