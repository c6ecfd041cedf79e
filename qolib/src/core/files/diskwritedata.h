// TDiskWriteData: a file of the operating system opened to be written or appended to,
// behind a TFile.
#pragma once

#include <cstdio>

#include "core/files/filedata.h"

class TDiskWriteData : public TFileData {
 public:
  TDiskWriteData() {}
  ~TDiskWriteData() override;
  TDiskWriteData(const TDiskWriteData&) = delete;
  TDiskWriteData& operator=(const TDiskWriteData&) = delete;

  // Opens a real path (UTF-8) in a writing mode, creating the file; only regular files.
  bool Open(TStr spec, i32 mode) override;
  void Close() override;
  void Unget() override {}
  void Seek(i32 offset, i32 origin) override;
  i32 Length() override;  // measured: it grows as it is written
  i32 Tell() override;
  i32 Read(u8*, i32) override { return 0; }
  i32 Write(const u8* buffer, i32 size) override;
  bool Eof() override { return !mFile; }

 private:
  FILE* mFile = nullptr;
};
