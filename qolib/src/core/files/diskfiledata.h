// TDiskFileData: a file of the operating system opened to be read, behind a TFile. It
// reads through a buffer of its own: a reader that steps a byte or a few at a time, or
// seeks back and forth inside what was read, costs a system call a buffer.
#pragma once

#include <memory>

#include "core/files/filedata.h"
#include "core/files/filemapdata.h"

// The system calls this thread's disk files made to open, measure (stats: one at open
// and one a Length or seek from the end) and read: what a test counts to bound what a
// reader costs.
struct TDiskCalls {
  u64 opens = 0, stats = 0, reads = 0;
  u64 Total() const { return opens + stats + reads; }
};
TDiskCalls GetDiskCallsOnThisThread();

class TDiskFileData : public TFileData {
 public:
  TDiskFileData() {}
  ~TDiskFileData() override;
  TDiskFileData(const TDiskFileData&) = delete;
  TDiskFileData& operator=(const TDiskFileData&) = delete;

  // Opens a real path (UTF-8) to read, without blocking. Only regular files open:
  // directories are refused, as the original platform did, and so are pipes and devices.
  bool Open(TStr spec, i32 mode) override;
  void Close() override;
  void Unget() override;
  // Past the end is allowed (reads there find nothing); before the start is refused. From
  // the end: from the length measured now.
  void Seek(i32 offset, i32 origin) override;
  // Measured each time (one fstat), as a seek to the end and a tell would: a file that
  // grew or shrank since it opened gives its length now. Readers that step through a
  // header take it once (TOffsetReader). Like a seek, it clears the end flag.
  i32 Length() override;
  i32 Tell() override;
  // Text mode (1) turns CR LF into LF, as the original text mode did; a lone CR stays.
  i32 Read(u8* buffer, i32 size) override;
  i32 Write(const u8*, i32) override { return 0; }
  bool Eof() override { return mFd < 0 || mEof; }
  i32 GetByte() override;
  // The file as its open found it (its status, taken before any byte was read).
  const TFileVersion& GetVersion() const { return mVersion; }

 private:
  i32 NextByte();  // the next byte, or -1 at the end
  bool Refill();   // false at the end (mEof set)

  int mFd = -1;
  TFileVersion mVersion;
  bool mText = false;
  bool mEof = false;       // a read found the end, as the runtime library's end flag
  i32 mLastByte = -1;      // last byte handed out, -1 when none
  i32 mPushed = -1;        // a byte given back that is no longer in the buffer
  std::unique_ptr<u8[]> mBuffer;
  i64 mBufferAt = 0;       // the file offset of mBuffer[0]
  i32 mHeld = 0, mNext = 0;  // bytes in the buffer, and the next one to hand out
};
