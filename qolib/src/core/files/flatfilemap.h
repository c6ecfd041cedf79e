// TFlatFileMap: a read-only view of one pack entry, read straight from the pack's
// mapping (never copied at open). A read that finds the pack changed on disk (cut short
// or rewritten since it was mapped) fails, and so does every later one: the bytes are no
// longer the pack's. On a thread that blocks SIGBUS the entry is read off the mapping
// through a buffer of its own, with the same checks. The failure and its reason stay with the file (GetFailure), so a
// reader never takes it for the entry's end.
#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "core/files/filedata.h"
#include "core/files/memoryview.h"
#include "core/files/packmapguard.h"

class TFileMapData;

// How many times this thread's pack entries asked the file system whether their pack
// is unchanged while they were read: what a test counts to bound what a reader costs.
u64 GetPackChecksOnThisThread();

class TFlatFileMap : public TFileData {
 public:
  ~TFlatFileMap() override { CloseFile(); }
  // spec "@index:offset,size". Writing modes open, but Write writes nothing.
  bool Open(TStr spec, i32 mode) override;
  // An entry found earlier (spec as found, for messages), read as binary.
  void View(std::shared_ptr<TFileMapData> mapping, u32 offset, u32 size, const std::string& spec);
  void Close() override;
  void Unget() override;
  void Seek(i32 offset, i32 origin) override;
  i32 Length() override { return (i32)mSize; }
  i32 Tell() override { return (i32)mPos; }
  i32 Read(u8* buffer, i32 size) override;  // mode 1 drops CR bytes
  i32 Write(const u8*, i32) override { return 0; }
  bool Eof() override { return mEof; }
  i32 GetByte() override {
    // Bytes count toward the next asking as a Read's do (see StartByteRun): the byte that
    // makes it due and the last byte are left to Read, which asks whether the pack still
    // holds the entry; so are the bytes of a mapping's run on a thread that blocks SIGBUS.
    if (!mEof && mPos < mByteRunEnd &&
        (__builtin_expect(mSource != TSource::kMapping, 0) || PackMappingsReadableOnThisThread())) {
      const u8 c = mRunBytes[mPos - mRunOrigin];
      if ((c != '\r' || mMode != kFileReadText) && !PackChanged()) {
        ++mPos;
        return c;
      }
    }
    return TFileData::GetByte();
  }

 private:
  // Where reads take the entry's bytes. A fault on a thread that blocks SIGBUS cannot be
  // caught (the kernel ends the process), so an entry read there never touches the
  // mapping: it copies it into a buffer of its own without a fault (mappingcopy.h), or,
  // where the system refuses such copies, reads the very file mapped. Either serves any
  // thread once taken.
  enum class TSource : u8 { kMapping, kCopies, kFile };

  bool PackChanged() const { return mChanged && mChanged->load(std::memory_order_acquire); }
  bool ReadHeld(const u8* stored, i32 count);  // after a read: whether it was the pack's
  i32 FailRead();
  i32 FailReadFromFile(int error);
  // The reads of kCopies and kFile: through the buffer.
  i32 ReadBuffered(u8* buffer, i32 size);
  // Copies count bytes of the entry from pos to `to` (the mapping's or the file's): 0 when
  // copied, 1 when the read failed (what Read returns in *failed), -1 when the system
  // refuses copies.
  int Fetch(u8* to, u32 pos, u32 count, i32* failed);
  void CloseFile();
  // GetByte hands bytes out from mByteRunFrom on up to mByteRunEnd without counting them
  // one by one; whatever else moves the position counts them first (EndByteRun).
  void StartByteRun();
  void EndByteRun();

  i32 mMode = 0;
  const u8* mData = nullptr;
  u32 mSize = 0;
  u32 mPos = 0;
  bool mEof = false;
  TSource mSource = TSource::kMapping;
  u32 mUnchecked = 0;     // bytes handed out since the pack was last asked
  u64 mSinceEndCheck = 0; // bytes handed out since a read that reached the end asked
  u32 mByteRunFrom = 0, mByteRunEnd = 0;
  const u8* mRunBytes = nullptr;  // the run's byte at position p is mRunBytes[p - mRunOrigin]
  u32 mRunOrigin = 0;
  std::unique_ptr<u8[]> mBuffer;  // the entry's bytes [mBufferFrom, mBufferEnd), off the mapping
  u32 mBufferFrom = 0, mBufferEnd = 0;
  std::shared_ptr<TFileMapData> mMapping;  // keeps the view alive while open
  const std::atomic<bool>* mChanged = nullptr;  // its mapping's mark (packmapguard.h)
  std::string mSpec;
  int mFile = -1;  // the pack's file, for kFile
};
