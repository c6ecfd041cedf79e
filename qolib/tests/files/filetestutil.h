// Shared fixtures of the file tests: a private temporary folder (the working folder
// during a test), the engine's folder aliases pointed into it, a captured log, and
// builders for pack and packed-XML fixtures.
#pragma once

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "core/base/settingsstore.h"
#include "core/base/tstr.h"

// Reads and writes whole files by real path (not through the engine).
void WriteBytes(const std::string& path, const std::string& bytes);
std::string ReadBytes(const std::string& path);
bool PathExists(const std::string& path);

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

 protected:
  std::string mRoot;
  std::string mOldCwd;
};
