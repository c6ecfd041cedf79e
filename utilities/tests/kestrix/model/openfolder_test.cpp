// The folder the file selectors start in: a chosen file is remembered as its folder, and
// a file path an older editor stored is read as the folder it lies in.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "openfolder.h"
#include "testfolder.h"

namespace {

namespace fs = std::filesystem;

TEST(OpenFolder, AFolderStaysAndAnythingElseBecomesTheFolderItLiesIn) {
  const std::string root = MakeTestFolder().string();
  fs::create_directories(root + "/fx/sub.lua");  // a folder whose name looks like a file's
  std::ofstream(root + "/fx/fire.lua") << "-- fire\n";
  const struct {
    std::string path, folder;
  } cases[] = {
      {root + "/fx", root + "/fx"},
      {root + "/fx/", root + "/fx/"},
      {root + "/fx/sub.lua", root + "/fx/sub.lua"},
      {root + "/fx/fire.lua", root + "/fx"},      // a chosen file, or one stored by an older editor
      {root + "/fx/gone.lua", root + "/fx"},      // a stored file that is gone: its folder still is
      {root + "/gone/fire.lua", root + "/gone"},  // whose folder is gone too: the selector falls back itself
      {"/fire.lua", "/"},
      {"fire.lua", ""},  // a bare name has no folder: the selector starts where it would
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(OpenFolderOf(c.path), c.folder) << c.path;
  fs::remove_all(root);
}

}  // namespace
