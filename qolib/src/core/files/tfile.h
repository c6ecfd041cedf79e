// TFile: the engine's file handle, and the plain file functions used everywhere.
// The data object behind a handle is chosen at open time from what the file name space
// resolves the name to: a pack entry ("@"), a memory block ("&") or a real path.
#pragma once

#include <memory>
#include <string>

#include "core/files/filedata.h"

class TFileMapData;

// Bytes that file handles returned to readers on this thread. Constant-initialised, so a
// reader's inline access is a plain thread-local load, with no initialisation call.
extern thread_local constinit u64 gThreadBytesRead;
u64 GetFileBytesReadOnThisThread();

class TFile {
 public:
  TFile() {}
  ~TFile() { Close(); }
  TFile(const TFile&) = delete;
  TFile& operator=(const TFile&) = delete;

  bool Open(TStr name, i32 mode);
  // A real path (a spec as the name space gives it), opened without the name space.
  bool OpenPath(const TStr& path, i32 mode);
  // Reads a block the caller keeps while the file is open, outside the name space.
  void OpenBlock(const u8* data, u32 size);
  // Reads a pack entry found earlier, outside the name space (spec as found).
  void OpenPackEntry(std::shared_ptr<TFileMapData> mapping, u32 offset, u32 size, const std::string& spec);
  void Close();
  bool IsOpen() const { return mData != nullptr; }
  bool Eof() { return mData ? mData->Eof() : true; }
  void Seek(i32 offset, i32 origin) { if (mData) mData->Seek(offset, origin); }
  i32 Length() { return mData ? mData->Length() : 0; }
  i32 Tell() { return mData ? mData->Tell() : -1; }
  i32 Read(u8* buffer, i32 size) {
    const i32 n = mData ? mData->Read(buffer, size) : 0;
    gThreadBytesRead += u64(n > 0 ? n : 0);
    return n;
  }
  i32 Write(const u8* buffer, i32 size) { return mData ? mData->Write(buffer, size) : 0; }
  void Unget() { if (mData) mData->Unget(); }
  // Why a read failed (see TFileData::GetFailure); empty while reads only end.
  const std::string& GetFailure() const;
  i32 GetByte() {
    const i32 c = mData ? mData->GetByte() : -1;
    gThreadBytesRead += c >= 0;
    return c;
  }

 private:
  TFileData* mData = nullptr;
};

// Creates the folders along a real path before it is written ("/" separates folders;
// the last segment, the file name, is never created).
void CreatePathFolders(const TStr& path);

// Why this thread's last failed open failed although the name was found (a pack that
// changed on disk); empty when it was not found or could not be opened for another
// reason (errno says).
const std::string& GetOpenFailure();

TFile* FileOpen(const char* name, i32 mode);  // null when the open failed
void FileClose(TFile* f);                     // null allowed
i32 FileRead(TFile* f, u8* buffer, i32 size);
i32 FileWrite(TFile* f, const u8* buffer, i32 size);
void FileSeek(TFile* f, i32 offset, i32 origin);
i32 FileTell(TFile* f);
bool FileEof(TFile* f);
i32 FileGetC(TFile* f);     // 0-255, or -1 at the end
void FileUngetC(TFile* f);
// Reads one line into buffer (size >= 1), keeping its CR or LF; returns the terminating
// NUL's position, or null when nothing was read because the file is at its end, or when
// a read failed (FileFailure). A last line without a line break is returned like any
// other.
char* FileGetS(TFile* f, char* buffer, i32 size);
bool FileIsClosed(TFile* f);
// Why a read of f failed, or null while its reads only end (a short read at the end).
const char* FileFailure(TFile* f);
TStr GetCurrentDir();
