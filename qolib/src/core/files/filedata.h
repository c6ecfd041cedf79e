// TFileData: the abstract open file behind every TFile handle (disk, memory block, pack
// entry). Open modes and seek origins are shared by every implementation.
#pragma once

#include <string>

#include "core/base/qotypes.h"
#include "core/base/tstr.h"

// Open modes: 0 and 1 read, 2 and above write.
enum : i32 {
  kFileReadBinary = 0,
  kFileReadText = 1,
  kFileWriteBinary = 2,
  kFileWriteText = 3,
  kFileAppendBinary = 4,
  kFileAppendText = 5,
};

inline bool IsWriteMode(i32 mode) { return mode >= kFileWriteBinary; }

// Seek origins.
enum : i32 {
  kSeekCurrent = 0,
  kSeekStart = 1,
  kSeekEnd = 2,
};

class TFileData {
 public:
  virtual ~TFileData() {}
  virtual bool Open(TStr spec, i32 mode) = 0;
  virtual void Close() = 0;
  virtual void Unget() = 0;  // step back over the last byte read
  virtual void Seek(i32 offset, i32 origin) = 0;
  virtual i32 Length() = 0;
  virtual i32 Tell() = 0;
  virtual i32 Read(u8* buffer, i32 size) = 0;         // bytes stored
  virtual i32 Write(const u8* buffer, i32 size) = 0;  // bytes written
  virtual bool Eof() = 0;
  // FileGetC in one call: -1 when Eof is already true, else the next byte read, or -1
  // when none came. Byte-at-a-time readers (XML, fonts) live on this.
  virtual i32 GetByte() {
    if (Eof()) return -1;
    u8 c;
    return Read(&c, 1) == 1 ? c : -1;
  }
  // Why the open or a read failed although the file is there: its bytes stopped being
  // its own (a pack changed on disk). Empty while reads only end. Once set, reads find
  // nothing more, so a reader that stops at a short read asks this to tell a failure
  // from the end.
  const std::string& GetFailure() const { return mFailure; }

 protected:
  std::string mFailure;
};
