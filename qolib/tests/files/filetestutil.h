// Shared fixtures of the file tests: a private temporary folder (the working folder
// during a test), the engine's folder aliases pointed into it, a captured log, and
// builders for pack and packed-XML fixtures.
#pragma once

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "core/base/settingsstore.h"
#include "core/base/tstr.h"

// Reads and writes whole files by real path (not through the engine).
void WriteBytes(const std::string& path, const std::string& bytes);
std::string ReadBytes(const std::string& path);
bool PathExists(const std::string& path);
// How often what occurs in text (overlapping occurrences counted).
size_t CountOf(const std::string& text, const std::string& what);
// The names in a folder, sorted, without "." and "..".
std::vector<std::string> FolderNames(const std::string& folder);

// Runs body as an ordinary user (uid and gid 65534) in a child process when this process
// is root, who may write any file whatever its mode; else runs it here. Returns what body
// returned ("" for success), or why the child failed.
std::string RunUnprivileged(const std::function<std::string()>& body);
// Makes that user the owner of a file or folder (when this process is root).
void GiveToUnprivilegedUser(const std::string& path);

// While alive, files may grow to `bytes` only (SIGXFSZ ignored): a write beyond fails
// with EFBIG, as one on a full disk fails.
class TFileSizeLimit {
 public:
  explicit TFileSizeLimit(u64 bytes);
  ~TFileSizeLimit();
  TFileSizeLimit(const TFileSizeLimit&) = delete;
  TFileSizeLimit& operator=(const TFileSizeLimit&) = delete;

 private:
  u64 mSavedLimit = 0;
  void (*mSavedHandler)(int) = nullptr;
};

// A SIGBUS sent to this process by another one (a child of it), handled by the time this
// returns: the signal is pending before the child ends, and delivered as the wait returns.
void SendBusErrorFromAnotherProcess();
// A fault outside the packs: a read of a page of path's mapping after path was cut to
// nothing (path is written first). Ends the child with code 8 if it cannot be set up.
void FaultInACutFileMapping(const std::string& path);

// A rewrite moves the file's modification time; one within the clock's tick may not, so
// a test moves it as a later rewrite would: seconds past now.
void MoveRebuildTime(const std::string& path, int seconds);
// The whole file a name opens through the engine, or "<not opened>".
std::string ReadEntry(const char* name);
struct TFileSource;
// A source's whole entry, read on any thread, or "<not opened>".
std::string ReadSource(const TFileSource& source);
// The same through the road of a texture decoded on another thread: found here, read there.
std::string ReadEntryBySource(const char* name);

constexpr i32 kAuto = INT32_MIN;
struct TPackEntry {
  std::string mName;
  std::string mData;
  i32 mOffset = kAuto;  // kAuto: placed behind the directory; else written as given
  i32 mSize = kAuto;    // kAuto: the data's length; else written as given
};
// "QOPK", count (default: the number of entries), directory, then the data.
std::string BuildPack(const std::vector<TPackEntry>& entries, i32 count = -1);
// "ZXML" block of a text; the header sizes can be overridden.
std::string BuildZxml(const std::string& text, i64 packedSize = -1, i64 unpackedSize = -1);
std::string LittleEndian32(u32 value);

class TFileTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Absolute path of a name inside the test's folder.
  std::string Path(const std::string& name) const { return mRoot + "/" + name; }
  // Log lines written since SetUp.
  std::string LogText() const;
  // A folder of the test's that the user of RunUnprivileged owns.
  std::string MakeUnprivilegedFolder(const std::string& name);

 protected:
  std::string mRoot;
  std::string mOldCwd;
};
