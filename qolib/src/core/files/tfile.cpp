/*
 * Opens a name as a pack entry, a memory block or a disk file and passes the handle's calls on to
 * the data object chosen. ResolvePath turns the name into a spec whose first character picks the
 * object; OpenPath, OpenBlock and OpenPackEntry skip that step. A handle owns one object at a
 * time, and each way of opening starts by closing the last. The byte count and the open failure
 * text are kept per thread. The plain functions work on a TFile that FileOpen allocates and
 * FileClose deletes.
 */
#include "core/files/tfile.h"

#include <cerrno>
#include <cstdlib>
#include <unistd.h>
#include <sys/stat.h>

#include "core/files/assetorigin.h"
#include "core/files/diskfiledata.h"
#include "core/files/diskwritedata.h"
#include "core/files/filemap.h"
#include "core/files/flatfilemap.h"
#include "core/files/memoryfile.h"
#include "core/files/packfile.h"

// TFile::Read and GetByte add to this and Unget takes nothing back, so a byte read again after a
// step back counts twice.
constinit thread_local u64 gThreadBytesRead = 0;

u64 GetFileBytesReadOnThisThread() { return gThreadBytesRead; }

namespace {

std::string& OpenFailure() {
  thread_local std::string failure;
  return failure;
}

}  // namespace

const std::string& GetOpenFailure() { return OpenFailure(); }

const std::string& TFile::GetFailure() const {
  // Static, because the returned reference must outlive the call when nothing is open.
  static const std::string kNone;
  return mData ? mData->GetFailure() : kNone;
}

bool TFile::Open(TStr name, i32 mode) {
  Close();
  OpenFailure().clear();
  TStr spec = ResolvePath(name, !IsWriteMode(mode));
  if (spec.IsEmpty()) {
    // A load that missed a name reads something else: the name may lead to a file later.
    if (TAssetLoading::IsAnyOnThisThread() && !IsWriteMode(mode)) TAssetLoading::NoteLookedFor(name, spec);
    return false;
  }
  char kind = spec.CharAt(0);
  if (kind != '@' && kind != '&') {
    // Modes that IsWriteMode rejects must lie outside OpenPath's write range, as the cast below
    // takes mData for a TDiskFileData.
    if (!OpenPath(spec, mode)) return false;
    // An asset being loaded notes what it reads, to tell later whether it changed.
    if (TAssetLoading::IsAnyOnThisThread() && !IsWriteMode(mode))
      TAssetLoading::NoteOpened(name, spec, &static_cast<const TDiskFileData*>(mData)->GetVersion());
    return true;
  }
  TFileData* data = kind == '@' ? static_cast<TFileData*>(new TFlatFileMap()) : new TMemoryFile();
  if (!data->Open(spec, mode)) {
    // Copied before the delete, since the text may belong to data.
    OpenFailure() = data->GetFailure();
    delete data;
    return false;
  }
  mData = data;
  if (TAssetLoading::IsAnyOnThisThread() && !IsWriteMode(mode)) TAssetLoading::NoteOpened(name, spec, nullptr);
  return true;
}

bool TFile::OpenPath(const TStr& path, i32 mode) {
  Close();
  if (IsWriteMode(mode)) CreatePathFolders(path);
  const bool writes = mode >= kFileWriteBinary && mode <= kFileAppendText;
  TFileData* data = writes ? static_cast<TFileData*>(new TDiskWriteData()) : new TDiskFileData();
  if (!data->Open(path, mode)) {
    delete data;
    return false;
  }
  mData = data;
  return true;
}

void TFile::OpenBlock(const u8* data, u32 size) {
  Close();
  TMemoryFile* block = new TMemoryFile();
  block->View(data, size);
  mData = block;
}

void TFile::OpenPackEntry(std::shared_ptr<TFileMapData> mapping, u32 offset, u32 size, const std::string& spec) {
  Close();
  TFlatFileMap* entry = new TFlatFileMap();
  entry->View(std::move(mapping), offset, size, spec);
  mData = entry;
}

void TFile::Close() {
  delete mData;
  mData = nullptr;
}

static bool StartsWithFolder(const TStr& path, const TStr& folder) {
  i32 n = folder.Length();
  // An empty folder matches nothing; without the first test it would be a prefix of every longer
  // path.
  return n > 0 && path.Length() > n && path.Substr(0, n) == folder;
}

// Walks the slashes from left to right, so a parent is made before its child. With gUserDataDir
// "/u", the path "/u/a/b/c.txt" leaves "a/b/c.txt", which makes "/u/a" and then "/u/a/b"; the base
// itself is taken to exist.
void CreatePathFolders(const TStr& path) {
  TStr base;
  TStr rest = path;
  if (StartsWithFolder(path, gUserDataDir)) {
    base = gUserDataDir;
    rest = path.Substr(gUserDataDir.Length() + 1);
  } else if (StartsWithFolder(path, gCommonDataDir)) {
    base = gCommonDataDir;
    rest = path.Substr(gCommonDataDir.Length() + 1);
  }
  // Each folder is the path up to a "/". A relative path stays relative (no "/" is put
  // in front of its first folder) and an absolute one starts at the root.
  i32 start = 0;
  for (;;) {
    i32 slash = rest.FindChar('/', 0, start);
    if (slash < 0) break;
    TStr dir = base.IsEmpty() ? rest.Substr(0, slash) : base + "/" + rest.Substr(0, slash);
    start = slash + 1;
    // The leading slash of an absolute path gives an empty first folder, which is skipped.
    if (dir.IsEmpty()) continue;
    if (access(dir.CStr(), R_OK | W_OK) != 0) mkdir(dir.CStr(), 0777);
  }
}

TFile* FileOpen(const char* name, i32 mode) {
  TFile* f = new TFile();
  if (!f->Open(name, mode)) {
    delete f;
    return nullptr;
  }
  return f;
}

void FileClose(TFile* f) { delete f; }
i32 FileRead(TFile* f, u8* buffer, i32 size) { return f->Read(buffer, size); }
i32 FileWrite(TFile* f, const u8* buffer, i32 size) { return f->Write(buffer, size); }
void FileSeek(TFile* f, i32 offset, i32 origin) { f->Seek(offset, origin); }
i32 FileTell(TFile* f) { return f->Tell(); }
bool FileEof(TFile* f) { return f->Eof(); }
void FileUngetC(TFile* f) { f->Unget(); }
bool FileIsClosed(TFile* f) { return !f->IsOpen(); }
const char* FileFailure(TFile* f) { return f->GetFailure().empty() ? nullptr : f->GetFailure().c_str(); }

i32 FileGetC(TFile* f) { return f->GetByte(); }

// Reads byte by byte so that the position stops right after the line break. A CR ends a line by
// itself: "ab\r\n" comes back as "ab\r" and then "\n". A line too long for the buffer comes in
// pieces: with size 4, "abcde" gives "abc" and then "de".
char* FileGetS(TFile* f, char* buffer, i32 size) {
  i32 n = 0;
  while (n < size - 1) {
    u8 c;
    if (f->Read(&c, 1) != 1) break;
    buffer[n++] = (char)c;
    if (c == '\n' || c == '\r') break;
  }
  if (size > 0) buffer[n] = 0;
  // Only a read that found nothing at the end means "no more lines"; a failed read
  // hands out no part of a line (FileFailure says why).
  if ((n == 0 && f->Eof()) || !f->GetFailure().empty()) return nullptr;
  return buffer + n;
}

TStr GetCurrentDir() {
  size_t size = 1200;
  // getcwd reports ERANGE when the buffer is too small, so the size doubles (1200, 2400, 4800)
  // until the path fits; other errors give an empty string.
  for (;;) {
    char* buf = (char*)malloc(size);
    if (!buf) return TStr();
    if (getcwd(buf, size)) {
      TStr dir(buf);
      free(buf);
      return dir;
    }
    free(buf);
    if (errno != ERANGE) return TStr();
    size *= 2;
  }
}
