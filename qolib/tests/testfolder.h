// A folder of the running test's own. ctest runs the cases of one program as parallel
// processes (and a repeated run may overlap an earlier one), so a test never writes to a
// fixed name that another process could write or remove: each takes a new folder here,
// named after the test for finding it, and removes only that.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

// A new, empty folder under the test output folder, unique to this call:
// "<output>/<Suite.Name>[-<what>]-XXXXXX". The process ends when it cannot be made: no
// test could run without it.
inline std::filesystem::path MakeTestFolder(const std::string& what = "") {
  std::string name = "outside-a-test";
  if (const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info())
    name = std::string(info->test_suite_name()) + "." + info->name();
  if (!what.empty()) name += "-" + what;
  for (char& c : name)
    if (c == '/') c = '_';  // parameterised tests' names hold slashes
  std::error_code error;
  std::filesystem::create_directories(QO_TEST_OUTPUT_DIR, error);
  std::string pattern = std::string(QO_TEST_OUTPUT_DIR) + "/" + name + "-XXXXXX";
  if (!mkdtemp(pattern.data())) {
    std::perror(pattern.c_str());
    std::abort();
  }
  return pattern;
}

// MakeTestFolder's folder, removed with all it holds when this ends.
class TTestFolder {
 public:
  explicit TTestFolder(const std::string& what = "") : mDir(MakeTestFolder(what)) {}
  ~TTestFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(mDir, ignored);
  }
  TTestFolder(const TTestFolder&) = delete;
  TTestFolder& operator=(const TTestFolder&) = delete;

  const std::filesystem::path& Dir() const { return mDir; }
  // A path inside the folder, as text.
  std::string Path(const std::string& name) const { return (mDir / name).string(); }

 private:
  std::filesystem::path mDir;
};
